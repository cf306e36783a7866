// kalvo-server: the course on the web. Makes a course (a class directory per student and their
// accounts), serves it, and advances its year.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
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
#include "server/term.h"

namespace {

// The usage text follows every refusal. The option table marks which options take a value;
// --other-herds is marked as taking one, although it may stand alone, which main settles before
// the line is read.
const common::Program kProgram{
    "kalvo-server",
    "Usage: kalvo-server new COURSE --param " + std::string(common::kParamFile) +
        " --roster ROSTER.CSV [--different-seeds]\n"
        "                    [--other-herds [random|best|cycle]] [--default advice|best|kalvo]\n"
        "                    [--time-zone ZONE]\n"
        "       kalvo-server serve COURSE [--listen ADDR:PORT|unix:PATH] [--behind-proxy]\n"
        "                    [--secure-cookies] [--connections N] [--per-address N]\n"
        "                    [--advance-with local|slurm[:PARTITION]]\n"
        "       kalvo-server advance COURSE [--advance-with local|slurm[:PARTITION]]\n"
        "       kalvo-server deadline COURSE YYYY-MM-DDTHH:MM [--every DAYS]\n"
        "       kalvo-server passwd COURSE LOGIN\n"
        "       kalvo-server routes\n"
        "\n"
        "The course on the web: each student (or team) makes the year's decisions for herd 1 of a\n"
        "class directory of their own in a browser, and the year advances at the deadline the\n"
        "instructor sets (or at the instructor's word).\n"
        "\n"
        "new      makes COURSE: a class directory per roster line (per team) in COURSE/classes/\n"
        "         (first run of kalvo done), the course database COURSE/" +
        std::string(common::kCourseDatabase) +
        ", an account per\n"
        "         student and the account instructor, and COURSE/" +
        std::string(common::kPasswordsFile) + " and\n         COURSE/" + common::kLoginSlipsFile +
        " (mode 0600) with their passwords, to be removed once handed\n"
        "         out. ROSTER.CSV has a header naming a login and a name column, and may name a\n"
        "         team column (a team shares a class directory).\n"
        "serve    serves COURSE on ADDR:PORT (default 127.0.0.1:8080) until interrupted; an\n"
        "         advance that was interrupted is taken up first, and one whose deadline passed\n"
        "         while the server was down begins.\n"
        "advance  advances every class directory one year, as the instructor's button does.\n"
        "deadline sets the deadline of the current year's decisions, in the course's time zone,\n"
        "         as the term's page does; the year advances then by itself, once.\n"
        "passwd   sets a new random password for LOGIN and prints it.\n"
        "routes   prints the pages the server serves, one per line: method, path and who may\n"
        "         use it (anyone, student or instructor).\n"
        "\n"
        "  --param " +
        std::string(common::kParamFile) +
        "   the run parameters of every class directory\n"
        "  --roster FILE       the students: CSV with login and name (and team) columns\n"
        "  --different-seeds   class directory i gets the seed + 1000 x (i - 1)\n"
        "  --other-herds [STRATEGY]  before each year, the herds other than herd 1 of every\n"
        "                      class directory are mated (cows and heifers) by STRATEGY: random\n"
        "                      (when none is named), best or cycle; they keep their size\n"
        "  --default NAME      what a class directory without decisions gets at the deadline:\n"
        "                      advice (the mating advice's optimal plan; the default), best (the\n"
        "                      AI sire of the highest PTA for milk for every dam) or kalvo\n"
        "                      (kalvo's automatic matings: the heifers leave the herd)\n"
        "  --time-zone ZONE    the course's time zone, in which deadlines are set and shown (an\n"
        "                      IANA name such as Europe/Helsinki; default UTC)\n"
        "  --every DAYS        after each advance, the next deadline that many days later, at\n"
        "                      the same local time (0: set each one by hand)\n"
        "  --listen ADDR:PORT  the IPv4 address and port to serve on (port 0: any free port)\n"
        "  --listen unix:PATH  a Unix socket to serve on (mode 0660), for a reverse proxy\n"
        "  --behind-proxy      a reverse proxy on this machine holds TLS: the client's address is\n"
        "                      the last X-Forwarded-For entry, cookies are Secure when\n"
        "                      X-Forwarded-Proto is https\n"
        "  --secure-cookies    cookies are always Secure\n"
        "  --connections N     connections at once in all (default 1024)\n"
        "  --per-address N     connections at once from one address (default 64; with\n"
        "                      --behind-proxy, all: every connection is the proxy's)\n"
        "  --advance-with slurm[:PARTITION]  the advance runs the class directories as one\n"
        "                      Slurm array job (kalvo-slurm; sbatch, squeue and sacct on PATH,\n"
        "                      the course on a file system the nodes share); a server started\n"
        "                      again follows the same job. Default local: kalvo on this machine\n"
        "  --help              print this text\n"
        "  --version           print the version\n",
    {{"--param", true},
     {"--roster", true},
     {"--different-seeds"},
     {"--other-herds", true},
     {"--default", true},
     {"--time-zone", true},
     {"--every", true},
     {"--listen", true},
     {"--behind-proxy"},
     {"--secure-cookies"},
     {"--connections", true},
     {"--per-address", true},
     {"--advance-with", true}},
    1,
    3};

#ifdef KALVO_TEST_CLOCK
// The test build of the server (test_kalvo_server, built with the tests and never installed):
// the clock is the number of seconds since the epoch in the file that the environment variable
// KALVO_TEST_CLOCK names, read at every look, so that a test moves the time of a running server
// or of one that is down. The program built for courses has no such clock.
std::int64_t test_clock() {
  const char* path = std::getenv("KALVO_TEST_CLOCK");
  // With the variable unset, the empty path opens nothing, so the test server aborts rather than
  // run on any other clock.
  std::ifstream in(path != nullptr ? path : "");
  long long t = 0;
  // The file must begin with a whole number; an empty or unreadable file aborts at every look, not
  // only at start.
  if (!(in >> t)) {
    std::cerr << "test_kalvo_server: KALVO_TEST_CLOCK names no file with a time\n";
    std::abort();
  }
  return t;
}
#endif

int refuse(const std::string& what) {
  std::cerr << "kalvo-server: " << what << "\n\n" << kProgram.usage;
  // Returns the stop status so that refused can hand it straight back to main as the exit status.
  return common::kStopStatus;
}

// A whole number from 1 to 9999 given to `option`.
unsigned count_option(const common::CommandLine& line, const char* option) {
  const std::string n = line.value(option);
  // At most four digits, checked before stoi, so stoi can neither throw nor overflow: "0" fails
  // the test of at least 1, "10000" and "+5" fail before conversion, "64" gives 64.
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
  // A "unix:" prefix takes the rest as the socket's path, and the address and port keep their
  // defaults.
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
  // The total is set first because the per-address default is derived from it.
  if (line.has("--connections")) limits.connections = count_option(line, "--connections");
  // Behind a proxy every connection comes from the proxy's address.
  limits.per_address = line.has("--behind-proxy") || !where.unix_path.empty()
                           ? limits.connections
                           : std::min(limits.per_address, limits.connections);
  if (line.has("--per-address")) limits.per_address = count_option(line, "--per-address");
  server::Store store(course.db(), false);
  server::Advance advance(course, store,
                          server::advance_with_named(line.value("--advance-with", "local")));
  server::ServeOptions options;
  options.behind_proxy = line.has("--behind-proxy");
  options.secure_cookies = line.has("--secure-cookies");
  server::App app(course, store, advance, options);
  // Signals are taken by this thread alone, from sigwait; every other thread blocks them.
  sigset_t signals;
  // Blocked before resume, watch_deadlines and HttpServer start, so threads created from here on
  // inherit the mask, and SIGINT and SIGTERM reach only the sigwait below.
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // The course private to its owner; what a killed server left half-done: stray files of its
  // own folder, commits in the class directories, then an advance; then the deadlines, one of
  // which may have passed while the server was down.
  server::tighten_course(course, server::class_directories(store));
  server::recover_course(course, store, std::cerr);
  advance.resume();
  advance.watch_deadlines();
  // The callbacks capture app by reference; http is declared after app, so it is destroyed first
  // and no request reaches a destroyed App.
  server::HttpServer http(
      where, limits, [&app](server::Request& r) { return app.serve(r); },
      [&app](const server::Request& r) { return app.known_session(r); });
  // http.port() is the bound port, so with port 0 this prints the one actually chosen.
  std::cout << "kalvo-server: serving " << course.root.string() << " at "
            << (where.unix_path.empty()
                    ? "http://" + where.address + ":" + std::to_string(http.port()) + "/"
                    : "unix:" + where.unix_path)
            << std::endl;
  int signal = 0;
  // Blocks until SIGINT or SIGTERM; returning then runs the destructors, the HTTP server first.
  sigwait(&signals, &signal);
  std::cout << "kalvo-server: stopped" << std::endl;
  return 0;
}

// The command line's command, operands and options checked before anything is done: the
// status of a refusal, or nothing.
std::optional<int> refused(const common::CommandLine& line) {
  const std::string command = line.operands[0];
  // Every command but routes names its course.
  if (line.operands.size() < 2 && command != "routes") return refuse("too few arguments");
  const std::size_t operands = line.operands.size();
  // Refuses the first option of the line that is not in `allowed`; only({}) refuses any option at
  // all.
  const auto only = [&](std::initializer_list<const char*> allowed) -> std::optional<int> {
    for (const auto& [name, value] : line.options) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || name == a;
      if (!ok) return refuse(name + " is not an option of " + command);
    }
    return std::nullopt;
  };
  if (command != "new" && command != "serve" && command != "advance" && command != "passwd" &&
      command != "deadline" && command != "routes")
    return refuse("unknown command '" + common::printable(command) + "'");
  if (command == "routes") {
    if (operands != 1) return refuse("routes takes no operand");
    return only({});
  }
  // passwd and deadline take a second operand after the course, so three operands in all.
  const bool two = command == "passwd" || command == "deadline";
  if (operands != (two ? 3u : 2u))
    return refuse(command + " takes " +
                  (command == "passwd"     ? "COURSE and LOGIN"
                   : command == "deadline" ? "COURSE and YYYY-MM-DDTHH:MM"
                                           : "COURSE"));
  // deadline returns before the --advance-with check, so that option is refused there as not an
  // option of deadline.
  if (command == "deadline") return only({"--every"});
  // Checked for new, serve, advance and passwd alike, so a bad value is reported as such even
  // where the option is then refused.
  if (line.has("--advance-with")) {
    try {
      server::advance_with_named(line.value("--advance-with"));
    } catch (const common::Stop& e) {
      return refuse(e.what());
    }
  }
  if (command == "serve")
    return only({"--listen", "--behind-proxy", "--secure-cookies", "--connections", "--per-address",
                 "--advance-with"});
  if (command == "advance") return only({"--advance-with"});
  // passwd ends here and takes no option.
  if (command != "new") return only({});
  if (auto r = only({"--param", "--roster", "--different-seeds", "--other-herds", "--default",
                     "--time-zone"}))
    return r;
  if (!line.has("--param") || !line.has("--roster"))
    return refuse("new needs --param " + std::string(common::kParamFile) +
                  " and --roster ROSTER.CSV");
  if (line.has("--other-herds") && !decisions::strategy_named(line.value("--other-herds")))
    return refuse("--other-herds: expected random, best or cycle, found '" +
                  common::printable(line.value("--other-herds")) + "'");
  if (line.has("--default") && !server::fallback_named(line.value("--default")))
    return refuse("--default: expected advice, best or kalvo, found '" +
                  common::printable(line.value("--default")) + "'");
  if (line.has("--time-zone") && !server::valid_time_zone(line.value("--time-zone")))
    return refuse("--time-zone: '" + common::printable(line.value("--time-zone")) +
                  "' is not a time zone of this system (such as Europe/Helsinki or UTC)");
  return std::nullopt;
}

// kalvo-server deadline: the deadline of the course's current year's decisions, from now on
// repeated every --every days after each advance when given.
int set_deadline(const server::Course& course, server::Store& store,
                 const common::CommandLine& line) {
  // Read in the course's time zone, which run_command set before calling here.
  const std::optional<std::int64_t> at = server::parse_local_time(line.operands[2]);
  if (!at)
    common::stop("'" + common::printable(line.operands[2]) +
                 "' is not a date and time (YYYY-MM-DDTHH:MM) of the course's time zone");
  // A deadline at or before now is refused.
  if (*at <= server::now()) common::stop("the deadline " + line.operands[2] + " has passed");
  const std::string every = line.value("--every", "0");
  // 0 to 365 days, at most three digits so stoi stays in range; "0" is taken when --every is
  // absent.
  if (every.empty() || every.size() > 3 ||
      every.find_first_not_of("0123456789") != std::string::npos || std::stoi(every) > 365)
    common::stop("--every: expected 0 to 365 days, found '" + common::printable(every) + "'");
  const std::int32_t run = server::course_next_run(course, store);
  store.set_deadline({run, *at, true});
  // Only a given --every writes the repeat setting, so a deadline set without it keeps the earlier
  // repeat. "007" is stored as "7", and "0" stores 0, setting deadlines by hand.
  if (line.has("--every"))
    store.set_setting(server::kRepeatSetting, std::to_string(std::stoi(every)));
  store.audit(
      server::now(), server::kInstructor, "", "deadline",
      "run " + std::to_string(run) + " at " + server::local_time_text(*at) + " (command line)");
  std::cout << course.root.string() << ": the matings of year " << run << " are due at "
            << server::local_time_text(*at) << "\n";
  return 0;
}

int run_command(const common::CommandLine& line) {
  const std::string command = line.operands[0];
  // libsodium is initialised once before any command runs; a failure stops every command.
  if (sodium_init() < 0) common::stop("libsodium cannot be initialised");
  const server::Course course{line.operands[1]};
  if (command == "new") {
    server::NewCourse options{line.has("--different-seeds"), line.value("--other-herds"),
                              line.value("--default"), line.value("--time-zone", "UTC")};
    // new takes its zone from the command line, defaulting to UTC, since the course database is
    // being made by this command.
    server::use_time_zone(options.time_zone);
    server::new_course(course, line.value("--param"), line.value("--roster"), options, std::cout);
    return 0;
  }
  {
    // Every later command shows and reads times in the course's zone.
    server::Store store(course.db(), false);
    server::use_time_zone(server::course_time_zone(store));
  }
  if (command == "serve") return serve(course, line);
  server::Store store(course.db(), false);
  if (command == "deadline") return set_deadline(course, store, line);
  if (command == "passwd") {
    const std::string login = line.operands[2];
    if (!server::valid_login(login))
      common::stop("'" + common::printable(login) + "' is not a login");
    const std::string password = server::reset_password(store, login);
    store.audit(server::now(), server::kInstructor, "", "password reset",
                login + " (command line)");
    // The new password is printed once to standard output.
    std::cout << password << "\n";
    return 0;
  }
  // advance is the only command left by refused.
  server::Advance advance(course, store,
                          server::advance_with_named(line.value("--advance-with", "local")));
  store.audit(server::now(), server::kInstructor, "", "advance", "started (command line)");
  // A failed run or any item not done gives the stop status, so a script can tell a whole advance
  // from a partial one.
  if (!advance.run_to_end(std::cout)) return common::kStopStatus;
  for (const server::AdvanceItem& i : store.advance_items())
    if (i.state != server::AdvanceState::kDone) return common::kStopStatus;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef KALVO_TEST_CLOCK
  server::set_clock(&test_clock);
#endif
  // --other-herds names its strategy or stands alone for random.
  std::vector<std::string> args(argv, argv + argc);
  // "--other-herds best" becomes "--other-herds=best"; "--other-herds --default kalvo" becomes
  // "--other-herds=random"; "--other-herds x" becomes "--other-herds=random", leaving x as an
  // operand, which the operand count then refuses.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--other-herds") {
      const bool named = i + 1 < args.size() && decisions::strategy_named(args[i + 1]);
      args[i] += "=" + (named ? args[i + 1] : std::string("random"));
      if (named) args.erase(args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  // The pointers stay valid because args lives until main returns.
  std::vector<const char*> arg_pointers;
  for (const std::string& a : args) arg_pointers.push_back(a.c_str());
  common::CommandLine line;
  // When read_command_line returns a status, the program exits with it and runs no command.
  if (auto status = common::read_command_line(kProgram, static_cast<int>(arg_pointers.size()),
                                              arg_pointers.data(), line, std::cout, std::cerr))
    return *status;
  if (auto status = refused(line)) return *status;
  // routes is answered here because run_command reads operands[1] as the course, and routes has
  // none.
  if (line.operands[0] == "routes") {
    for (const server::Route& r : server::routes())
      std::cout << r.method << " " << r.path << " " << server::access_name(r.access) << "\n";
    return 0;
  }
  return common::run_main("kalvo-server", [&] { return run_command(line); });
}
