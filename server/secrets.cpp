#include "server/secrets.h"

#include <sodium.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/errors.h"

namespace server {
namespace {

// The hashes are computed by a few threads of their own, one per core, that run at a lower
// priority than the threads answering requests: while a class logs in at once, the hashes
// queue up and take the time the pages leave, so the pages stay quick. A request's thread
// hands its hash over and waits for it.
class HashPool {
 public:
  HashPool() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      std::thread([this] {
        // Lower priority for this thread only (Linux: a thread's nice value is its own).
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        for (;;) {
          std::function<void()> job;
          {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
          }
          job();
        }
      }).detach();
  }
  // Runs `f` on a thread of the pool and returns when it is done.
  void run(const std::function<void()>& f) {
    std::mutex done_mutex;
    std::condition_variable done_cv;
    bool done = false;
    {
      std::lock_guard lock(m_);
      jobs_.push_back([&] {
        f();
        std::lock_guard l(done_mutex);
        done = true;
        done_cv.notify_one();
      });
    }
    cv_.notify_one();
    std::unique_lock l(done_mutex);
    done_cv.wait(l, [&] { return done; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

HashPool& pool() {
  static HashPool* p = new HashPool;  // its threads live as long as the process
  return *p;
}

}  // namespace

HashCost hash_cost() {
  const char* e = std::getenv("KALVO_SERVER_ARGON2");
  if (e != nullptr && std::string_view(e) == "minimum")
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

std::string hash_password(std::string_view password) {
  const HashCost cost = hash_cost();
  char out[crypto_pwhash_STRBYTES];
  int status = 0;
  pool().run([&] {
    status = crypto_pwhash_str_alg(out, password.data(), password.size(), cost.ops, cost.memory,
                                   crypto_pwhash_ALG_ARGON2ID13);
  });
  if (status != 0) common::stop("a password cannot be hashed (out of memory)");
  return out;
}

bool verify_password(const std::string& hash, std::string_view password) {
  int status = -1;
  pool().run(
      [&] { status = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()); });
  return status == 0;
}

const std::string& decoy_hash() {
  static const std::string h = hash_password(random_token());
  return h;
}

std::string random_password() {
  static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789A";
  std::string p;
  for (int i = 0; i < 16; ++i) p += kAlphabet[randombytes_uniform(32)];
  return p;
}

std::string random_token() {
  unsigned char b[32];
  randombytes_buf(b, sizeof b);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, b, sizeof b);
  return hex;
}

std::string token_hash(std::string_view token) {
  unsigned char h[32];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace server
