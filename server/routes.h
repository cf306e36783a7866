// The pages of kalvo-server: the route table (in app.cpp) is the only list of them. Each entry
// carries what follows from it: who may use the page, its link in its audience's navigation or
// among the student's downloads, and what it serves as it is (a built-in asset or a file of the
// class directory, with its content type). The pipeline finds the route, the pages draw their
// navigation and links from it, and the static and file handlers serve what it names; the man
// page's contract and the security test are held against it (`kalvo-server routes`).
//
// A new page is one more line of the table and a handler in the file of its audience
// (handlers_login.cpp, handlers_student.cpp, handlers_instructor.cpp, handlers_static.cpp).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http.h"

namespace server {

class App;
struct Context;

// Who may use a route: anyone (before login too), a student (her own class directory), or
// the instructor.
enum class Access { anyone, student, instructor };
const char* access_name(Access access);  // "anyone", "student", "instructor"

// A file the student downloads, named by the server: never by the request.
enum class Download { none, herd_report, sires_report, cows, plan };

// A page linked in the navigation only while the course allows it (its handler refuses it
// otherwise): the ranking, when the instructor lets the students see it.
enum class Gate { none, ranking };

struct Route {
  const char* method;
  const char* path;
  Access access;
  Response (App::*handle)(Context&);
  // The page's link in the navigation of its audience's pages, or nullptr.
  const char* nav = nullptr;
  // A file of the student's downloads (its link on the home page, with `note` after it).
  Download download = Download::none;
  const char* note = "";
  // A built-in asset served as it is.
  const std::string_view* asset = nullptr;
  // The content type of the asset or the download.
  const char* type = nullptr;
  Gate gate = Gate::none;
};

// The route table, in the order of the navigation and the downloads.
std::span<const Route> routes();

// A link: (path, text).
using Link = std::pair<std::string, std::string>;

// The navigation of `access`'s pages, in the table's order; the gated ones when their gate is
// open (`ranking_open`).
std::vector<Link> navigation(Access access, bool ranking_open = false);

// The path that serves the built-in `asset` (one of server/assets.h or dashboard/assets.h).
std::string asset_path(const std::string_view& asset);

}  // namespace server
