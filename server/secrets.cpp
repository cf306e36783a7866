#include "server/secrets.h"

#include <sodium.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "common/errors.h"

namespace server {
namespace {

// A counting gate: at most `n` hashes at a time.
class Gate {
 public:
  explicit Gate(int n) : free_(n) {}
  void enter() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return free_ > 0; });
    --free_;
  }
  void leave() {
    {
      std::lock_guard lock(m_);
      ++free_;
    }
    cv_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int free_;
};

Gate& gate() {
  static Gate g(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
  return g;
}

struct Passage {
  Passage() { gate().enter(); }
  ~Passage() { gate().leave(); }
};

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
  Passage p;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.ops, cost.memory,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    common::stop("a password cannot be hashed (out of memory)");
  return out;
}

bool verify_password(const std::string& hash, std::string_view password) {
  Passage p;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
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
