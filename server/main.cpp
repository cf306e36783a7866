// kalvo-server: the course on the web. Makes a course (a class directory per student and their
// accounts), serves it, and advances its year.
#include <signal.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <sodium.h>

#include "common/cli.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "decisions/decisions.h"
#include "server/advance.h"
#include "server/app.h"
#include "server/course.h"
#include "server/http.h"
#include "server/routes.h"
#include "server/secrets.h"
#include "server/store.h"

namespace {

const common::Program kProgram{
    "kalvo-server",
    "Usage: kalvo-server new COURSE --param " + std::string(common::kParamFile) +
        " --roster ROSTER.CSV [--different-seeds]\n"
        "                    [--other-herds [random|best|cycle]]\n"
        "       kalvo-server serve COURSE [--listen ADDR:PORT|unix:PATH] [--behind-proxy]\n"
        "                    [--secure-cookies] [--connections N] [--per-address N]\n"
        "       kalvo-server advance COURSE\n"
        "       kalvo-server passwd COURSE LOGIN\n"
        "       kalvo-server routes\n"
        "\n"
        "The course on the web: each student makes the year's decisions for herd 1 of a class\n"
        "directory of their own in a browser, and the instructor advances the year.\n"
        "\n"
        "new      makes COURSE: a class directory per roster line in COURSE/classes/LOGIN (first\n"
        "         run of kalvo done), the course database COURSE/" +
        std::string(common::kCourseDatabase) +
        ", an account per\n"
        "         student and the account instructor, and COURSE/" +
        std::string(common::kPasswordsFile) +
        " (mode 0600) with\n"
        "         their passwords. ROSTER.CSV has a header naming a login and a name column.\n"
        "serve    serves COURSE on ADDR:PORT (default 127.0.0.1:8080) until interrupted; an\n"
        "         advance that was interrupted is taken up first.\n"
        "advance  advances every class directory one year, as the instructor's button does.\n"
        "passwd   sets a new random password for LOGIN and prints it.\n"
        "routes   prints the pages the server serves, one per line: method, path and who may\n"
        "         use it (anyone, student or instructor).\n"
        "\n"
        "  --param " +
        std::string(common::kParamFile) +
        "   the run parameters of every class directory\n"
        "  --roster FILE       the students: CSV with login and name columns\n"
        "  --different-seeds   class directory i gets the seed + 1000 x (i - 1)\n"
        "  --other-herds [STRATEGY]  before each year, the herds other than herd 1 of every\n"
        "                      class directory are mated (cows and heifers) by STRATEGY: random\n"
        "                      (when none is named), best or cycle; they keep their size\n"
        "  --listen ADDR:PORT  the IPv4 address and port to serve on (port 0: any free port)\n"
        "  --listen unix:PATH  a Unix socket to serve on (mode 0660), for a reverse proxy\n"
        "  --behind-proxy      a reverse proxy on this machine holds TLS: the client's address is\n"
        "                      the last X-Forwarded-For entry, cookies are Secure when\n"
        "                      X-Forwarded-Proto is https\n"
        "  --secure-cookies    cookies are always Secure\n"
        "  --connections N     connections at once in all (default 1024)\n"
        "  --per-address N     connections at once from one address (default 64; with\n"
        "                      --behind-proxy, all: every connection is the proxy's)\n"
        "  --help              print this text\n"
        "  --version           print the version\n",
    {{"--param", true},
     {"--roster", true},
     {"--different-seeds"},
     {"--other-herds", true},
     {"--listen", true},
     {"--behind-proxy"},
     {"--secure-cookies"},
     {"--connections", true},
     {"--per-address", true}},
    1,
    3};

int refuse(const std::string& what) {
  std::cerr << "kalvo-server: " << what << "\n\n" << kProgram.usage;
  return common::kStopStatus;
}

// A whole number from 1 to 9999 given to `option`.
unsigned count_option(const common::CommandLine& line, const char* option) {
  const std::string n = line.value(option);
  if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(n) < 1)
    common::stop(std::string(option) + ": expected a whole number from 1, found '" +
                 common::printable(n) + "'");
  return static_cast<unsigned>(std::stoi(n));
}

// --listen: ADDR:PORT, or unix:PATH.
server::Listen listen_option(const common::CommandLine& line) {
  const std::string listen = line.value("--listen", "127.0.0.1:8080");
  server::Listen where;
  if (listen.rfind("unix:", 0) == 0) {
    where.unix_path = listen.substr(5);
    if (where.unix_path.empty()) common::stop("--listen: unix: names no socket");
    return where;
  }
  const std::size_t colon = listen.rfind(':');
  const std::string port_text = colon == std::string::npos ? "" : listen.substr(colon + 1);
  if (port_text.empty() || port_text.size() > 5 ||
      port_text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port_text) > 65535)
    common::stop("--listen: expected ADDR:PORT or unix:PATH, found '" + common::printable(listen) +
                 "'");
  where.address = listen.substr(0, colon);
  where.port = static_cast<std::uint16_t>(std::stoi(port_text));
  return where;
}

int serve(const server::Course& course, const common::CommandLine& line) {
  const server::Listen where = listen_option(line);
  server::Limits limits;
  if (line.has("--connections")) limits.connections = count_option(line, "--connections");
  // Behind a proxy every connection comes from the proxy's address.
  limits.per_address = line.has("--behind-proxy") || !where.unix_path.empty()
                           ? limits.connections
                           : std::min(limits.per_address, limits.connections);
  if (line.has("--per-address")) limits.per_address = count_option(line, "--per-address");
  server::Store store(course.db(), false);
  server::Advance advance(course, store);
  server::ServeOptions options;
  options.behind_proxy = line.has("--behind-proxy");
  options.secure_cookies = line.has("--secure-cookies");
  server::App app(course, store, advance, options);
  // Signals are taken by this thread alone, from sigwait; every other thread blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // The course private to its owner; what a killed server left half-done: stray files of its
  // own folder, commits in the class directories, then an advance.
  std::vector<std::string> logins;
  for (const server::Account& a : store.students()) logins.push_back(a.login);
  server::tighten_course(course, logins);
  server::recover_course(course, store, std::cerr);
  advance.resume();
  server::HttpServer http(
      where, limits, [&app](server::Request& r) { return app.serve(r); },
      [&app](const server::Request& r) { return app.known_session(r); });
  std::cout << "kalvo-server: serving " << course.root.string() << " at "
            << (where.unix_path.empty()
                    ? "http://" + where.address + ":" + std::to_string(http.port()) + "/"
                    : "unix:" + where.unix_path)
            << std::endl;
  int signal = 0;
  sigwait(&signals, &signal);
  std::cout << "kalvo-server: stopped" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --other-herds names its strategy or stands alone for random.
  std::vector<std::string> args(argv, argv + argc);
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--other-herds") {
      const bool named = i + 1 < args.size() && decisions::strategy_named(args[i + 1]);
      args[i] += "=" + (named ? args[i + 1] : std::string("random"));
      if (named) args.erase(args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  std::vector<const char*> arg_pointers;
  for (const std::string& a : args) arg_pointers.push_back(a.c_str());
  common::CommandLine line;
  if (auto status = common::read_command_line(kProgram, static_cast<int>(arg_pointers.size()),
                                              arg_pointers.data(), line, std::cout, std::cerr))
    return *status;
  const std::string command = line.operands[0];
  // Every command but routes names its course.
  if (line.operands.size() < 2 && command != "routes") return refuse("too few arguments");
  const std::size_t operands = line.operands.size();
  const auto only = [&](std::initializer_list<const char*> allowed) -> std::optional<int> {
    for (const auto& [name, value] : line.options) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || name == a;
      if (!ok) return refuse(name + " is not an option of " + command);
    }
    return std::nullopt;
  };
  if (command != "new" && command != "serve" && command != "advance" && command != "passwd" &&
      command != "routes")
    return refuse("unknown command '" + common::printable(command) + "'");
  if (command == "routes") {
    if (operands != 1) return refuse("routes takes no operand");
    if (auto r = only({})) return *r;
    for (const server::Route& r : server::routes())
      std::cout << r.method << " " << r.path << " " << server::access_name(r.access) << "\n";
    return 0;
  }
  if (command == "passwd" ? operands != 3 : operands != 2)
    return refuse(command + " takes " + (command == "passwd" ? "COURSE and LOGIN" : "COURSE"));
  if (command == "new") {
    if (auto r = only({"--param", "--roster", "--different-seeds", "--other-herds"})) return *r;
    if (!line.has("--param") || !line.has("--roster"))
      return refuse("new needs --param " + std::string(common::kParamFile) +
                    " and --roster ROSTER.CSV");
    if (line.has("--other-herds") && !decisions::strategy_named(line.value("--other-herds")))
      return refuse("--other-herds: expected random, best or cycle, found '" +
                    common::printable(line.value("--other-herds")) + "'");
  } else if (command == "serve") {
    if (auto r = only(
            {"--listen", "--behind-proxy", "--secure-cookies", "--connections", "--per-address"}))
      return *r;
  } else if (auto r = only({})) {
    return *r;
  }
  return common::run_main("kalvo-server", [&] {
    if (sodium_init() < 0) common::stop("libsodium cannot be initialised");
    const server::Course course{line.operands[1]};
    if (command == "new") {
      server::new_course(course, line.value("--param"), line.value("--roster"),
                         line.has("--different-seeds"), line.value("--other-herds"), std::cout);
      return 0;
    }
    if (command == "serve") return serve(course, line);
    server::Store store(course.db(), false);
    if (command == "passwd") {
      const std::string login = line.operands[2];
      if (!server::valid_login(login))
        common::stop("'" + common::printable(login) + "' is not a login");
      const std::string password = server::reset_password(store, login);
      store.audit(std::time(nullptr), server::kInstructor, "", "password reset",
                  login + " (command line)");
      std::cout << password << "\n";
      return 0;
    }
    server::Advance advance(course, store);
    store.audit(std::time(nullptr), server::kInstructor, "", "advance", "started (command line)");
    if (!advance.run_to_end(std::cout)) return common::kStopStatus;
    for (const server::AdvanceItem& i : store.advance_items())
      if (i.state != server::AdvanceState::kDone) return common::kStopStatus;
    return 0;
  });
}
