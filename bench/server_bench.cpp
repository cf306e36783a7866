// The course server with 200 students on this machine: the time of each page while all of
// them log in, open their matings and submit at once (p50, p95 and the slowest, logins apart,
// which take the Argon2id hash on purpose), and an advance of the year of 200 class
// directories of the example class. The server runs in this process on a loopback port; the
// students are threads with plain HTTP/1.0 connections.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/file_names.h"
#include "server/app.h"
#include "server/course.h"
#include "server/http.h"
#include "server/store.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
// Sets the thread count, the logins s1 to s200, the barrier's count and the "directories" counter.
constexpr int kStudents = 200;

// Holds the status code (0 when nothing could be read), each Set-Cookie value by name with its
// attributes cut off, and the bytes after the header's blank line.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> cookies;
  std::string body;
};

// One request on a connection of its own; the answer read to the connection's end.
Answer request(std::uint16_t port, const std::string& method, const std::string& path,
               const std::string& cookie, const std::string& form) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Answer out;
  // A refused connection returns the empty Answer, whose status 0 counts as a failure when it is
  // the final POST.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return out;
  }
  // The read loop below ends only when the server closes the connection, as it is expected to
  // after answering an HTTP/1.0 request.
  std::string text = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  if (!cookie.empty()) text += "Cookie: " + cookie + "\r\n";
  if (method == "POST")
    text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(form.size()) + "\r\n";
  text += "\r\n" + form;
  // send may take only part of the text, so the rest is resent until all is sent or a send fails.
  // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE.
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, n);
  ::close(fd);
  // The code sits at offsets 9 to 11 of "HTTP/1.1 303 See Other". A reply of 12 bytes or fewer
  // leaves the status 0.
  if (reply.size() > 12) out.status = std::stoi(reply.substr(9, 3));
  const std::size_t end = reply.find("\r\n\r\n");
  // Without a blank line, end is npos, so the whole reply is scanned for cookies and the body
  // stays empty.
  std::istringstream head(reply.substr(0, end));
  for (std::string line; std::getline(head, line);)
    if (line.rfind("Set-Cookie: ", 0) == 0) {
      // "Set-Cookie: kalvo_session=ab; HttpOnly" keeps "kalvo_session=ab", stored as
      // cookies["kalvo_session"] = "ab".
      const std::string c = line.substr(12, line.find(';') - 12);
      out.cookies[c.substr(0, c.find('='))] = c.substr(c.find('=') + 1);
    }
  if (end != std::string::npos) out.body = reply.substr(end + 4);
  return out;
}

// Returns the 64-hex-digit token of the first csrf field of a page, or "" when there is none.
std::string csrf(const std::string& page) {
  static const std::regex r("name=\"csrf\" value=\"([0-9a-f]{64})\"");
  std::smatch m;
  return std::regex_search(page, m, r) ? m[1].str() : "";
}

// A course of 200 students in a scratch folder, made once per process.
struct Course {
  testing_support::TempDir dir{"kalvo-server-bench"};
  server::Course course;
  std::map<std::string, std::string> passwords;
  // Built on the first call of shared_course, so both benchmarks work on the same course root.
  Course() {
    if (sodium_init() < 0) std::abort();
    course.root = dir.path() / "course";
    std::ofstream roster(dir.path() / "roster.csv");
    roster << "login,name\n";
    for (int i = 1; i <= kStudents; ++i) roster << "s" << i << ",Student " << i << "\n";
    roster.close();
    std::ostringstream ignored;
    server::new_course(course, fs::path(KALVO_SOURCE_DIR) / "examples" / common::kParamFile,
                       dir.path() / "roster.csv", server::NewCourse{}, ignored);
    // The first line is a header. Each later line is split at its first comma into login and
    // password, so a password may contain commas.
    std::ifstream in(course.root / common::kPasswordsFile);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
      passwords[line.substr(0, line.find(','))] = line.substr(line.find(',') + 1);
  }
};

// The function-local static builds the course once per process, on first use.
Course& shared_course() {
  static Course c;
  return c;
}

// Sorts a copy and takes index p × (n − 1), rounded down. With the 600 page times of 200 students,
// p95 is entry 569 (0.95 × 599 = 569.05), p50 is entry 299 and p = 1 is the largest. An empty set
// gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_PagesWhileAllSubmit(benchmark::State& state) {
  Course& c = shared_course();
  server::Store store(c.course.db(), false);
  server::Advance advance(c.course, store);
  server::App app(c.course, store, advance, {});
  server::Limits limits;
  limits.per_address = kStudents + 56;
  server::HttpServer http("127.0.0.1", 0, limits,
                          [&app](server::Request& r) { return app.serve(r); });
  const std::uint16_t port = http.port();
  std::vector<double> pages, logins;
  std::mutex m;
  int failed = 0;
  for (auto _ : state) {
    // No login is posted until all 200 threads have arrived, so the logins reach the server
    // together. The login form is fetched earlier and not timed.
    std::barrier start(kStudents);
    std::vector<std::thread> students;
    for (int i = 1; i <= kStudents; ++i)
      students.emplace_back([&, i] {
        const std::string login = "s" + std::to_string(i);
        // Only the push_back is under the lock, so no thread holds m while its request is timed.
        const auto timed = [&](std::vector<double>& into, auto&& f) {
          const auto t0 = std::chrono::steady_clock::now();
          Answer a = f();
          const double ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                  .count();
          std::lock_guard lock(m);
          into.push_back(ms);
          return a;
        };
        Answer form = request(port, "GET", "/login", "", "");
        // The kalvo_login cookie from the form goes back with the POST, together with the csrf
        // token of the same form's body.
        const std::string login_cookie = "kalvo_login=" + form.cookies["kalvo_login"];
        start.arrive_and_wait();
        Answer in = timed(logins, [&] {
          return request(
              port, "POST", "/login", login_cookie,
              "csrf=" + csrf(form.body) + "&login=" + login + "&password=" + c.passwords[login]);
        });
        // After a failed login this is "kalvo_session=", and the later pages are still requested
        // and timed.
        const std::string session = "kalvo_session=" + in.cookies["kalvo_session"];
        timed(pages, [&] { return request(port, "GET", "/", session, ""); });
        Answer page = timed(pages, [&] { return request(port, "GET", "/matings", session, ""); });
        // Each sire-N field on the matings page gets 900001, so every field of the form is filled.
        std::string fields = "csrf=" + csrf(page.body);
        static const std::regex dam("name=\"sire-(\\d+)\"");
        for (std::sregex_iterator it(page.body.begin(), page.body.end(), dam), e; it != e; ++it)
          fields += "&sire-" + (*it)[1].str() + "=900001";
        Answer done =
            timed(pages, [&] { return request(port, "POST", "/matings", session, fields); });
        // Only 303 counts as a completed submission; any other status counts as failed, including
        // 0 from a failed connection.
        if (done.status != 303) {
          std::lock_guard lock(m);
          ++failed;
        }
      });
    for (std::thread& t : students) t.join();
  }
  state.counters["page_p50_ms"] = percentile(pages, 0.50);
  state.counters["page_p95_ms"] = percentile(pages, 0.95);
  state.counters["page_max_ms"] = percentile(pages, 1.0);
  state.counters["login_p95_ms"] = percentile(logins, 0.95);
  state.counters["failed"] = failed;
}
// Real time is measured because the work is done by the student threads, not by the benchmark's
// own thread.
BENCHMARK(BM_PagesWhileAllSubmit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AdvanceOfTheYear(benchmark::State& state) {
  Course& c = shared_course();
  server::Store store(c.course.db(), false);
  for (auto _ : state) {
    server::Advance advance(c.course, store);
    std::ostringstream progress;
    advance.run_to_end(progress);
  }
  int failed = 0;
  // Counts as failed each advance item of the store that did not reach kDone. "directories" is set
  // to kStudents, not counted from the items.
  for (const server::AdvanceItem& i : store.advance_items())
    failed += i.state != server::AdvanceState::kDone;
  state.counters["directories"] = kStudents;
  state.counters["failed"] = failed;
}
BENCHMARK(BM_AdvanceOfTheYear)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
