// The pages: each page's data is a plain struct, filled by the request's handler and rendered
// by one function. Every text that reaches a page passes through one escaping function
// (server/html.h). The student's pages and the messages render in pages.cpp, the instructor's
// in pages_instructor.cpp, the term's (the calendar, the years kept, the ranking and the login
// slips) in pages_term.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/class_dir.h"
#include "server/course.h"
#include "server/matings_view.h"
#include "server/reports.h"
#include "server/store.h"
#include "server/submission.h"

namespace server {

// What every page of a signed-in user shows of the term: the deadline of the decisions for
// `run` (if one is set), the time now, and that year's announcements.
struct TermBanner {
  std::int32_t run = 0;
  std::optional<std::int64_t> deadline;
  std::int64_t now = 0;
  std::vector<Announcement> announcements;
};

// Who sees the page: empty login when nobody is signed in.
struct Viewer {
  std::string login, name;
  bool instructor = false;
  std::string csrf;
  std::vector<std::pair<std::string, std::string>> nav;  // (path, text)
  TermBanner term;
};

std::string login_page(const std::string& csrf, const std::string& error);

// A file the student downloads: its path, its file name, and what the page says after it ("" for
// nothing).
struct DownloadLink {
  std::string path, name, note;
};

// Where the decisions of a year came from, as the pages say it.
struct YearOrigin {
  std::int32_t run = 0;
  bool own = false;
  std::string fallback;       // the setting's name of the default that made the year
  std::string fallback_text;  // what it does ("" for own)
  std::string login;          // who saved the own decisions last
  std::int64_t at = 0;
};

// A year's record as the pages say it.
YearOrigin year_origin(const YearRecord& y);

struct HomePage {
  Viewer viewer;
  HerdSummary herd;
  std::optional<YearOrigin> last_year;  // the decisions that made the last year
  std::string will_apply;               // what the advance applies when nothing is submitted
  std::string figures_json;             // the dashboard's figures of this class directory
  std::vector<ReportTable> herd_tables, sire_tables;
  std::vector<DownloadLink> downloads;
};
std::string home_page(const HomePage& p);

// A save refused because another was made since the page was loaded: both versions.
struct SaveConflict {
  std::string login;  // who saved last
  std::int64_t at = 0;
  Choices sent;       // the refused save's choices
  Submitted saved;    // the decisions in the directory now
  bool plan = false;  // the refused save was an uploaded PLAN.CSV
};

struct MatingsPage {
  Viewer viewer;
  MatingsView view;
  std::string version;            // of the decisions the page shows (class_dir.h)
  std::optional<Save> last_save;  // who saved the decisions shown, and when
  std::string fallback_text;      // the course's default, applied when nothing is submitted
  std::string notice;             // after a submission
  std::string error;              // a refused submission's reason
  std::optional<SaveConflict> conflict;
  bool advancing = false;  // the year is being advanced: no submission now
};
std::string matings_page(const MatingsPage& p);

// One student of the overview: her class directory at a glance, what the next advance does
// with it, and where each year's decisions came from.
struct OverviewRow {
  std::string login, name, team;
  std::int64_t last_login = 0;
  HerdSummary herd;
  std::string will_apply;                    // "own decisions" or the default's text
  std::map<std::int32_t, YearOrigin> years;  // by run, from run 2
  std::string error;                         // the directory could not be read
};
struct InstructorPage {
  Viewer viewer;
  std::vector<OverviewRow> rows;
  std::int32_t next_run = 0;  // the course's
  std::string other_herds;    // the course's setting: a strategy's name, or "" (left to kalvo)
  std::string fallback_text;  // the course's default
  bool advancing = false;
  bool secrets_on_disk = false;  // passwords.csv or the login slips are still in the course
  std::string notice, error;
};
std::string instructor_page(const InstructorPage& p);

// One class directory of an advance: the item, its students, and its decisions (own or the
// default, known once the year's record is written; for a waiting directory what will apply).
struct AdvanceRow {
  AdvanceItem item;
  std::string students;
  std::string decisions;
};
struct AdvancePage {
  Viewer viewer;
  std::vector<AdvanceRow> rows;
  bool running = false;
  // Between advances: the class directories (with their students) that the next advance gives
  // the course's default as things stand, and the default's text.
  std::vector<std::pair<std::string, std::string>> next_defaults;
  std::string fallback_text;
};
std::string advance_page(const AdvancePage& p);
// The same as one line of text: "running N of M" or "done N of M[, K failed]".
std::string advance_text(const AdvancePage& p);
// The same as JSON for the page's script: {"state": TEXT, "rows": [{"directory", "year" (the
// year advanced from), "state", "decisions", "message"}]}.
std::string advance_json(const AdvancePage& p);

std::string audit_page(const Viewer& viewer, const std::vector<AuditEntry>& entries);
std::string message_page(const Viewer& viewer, const std::string& title, const std::string& text);

// ---- The term (pages_term.cpp) ----------------------------------------------------------------

struct TermPage {
  Viewer viewer;
  std::int32_t next_run = 0;
  std::optional<Deadline> deadline;  // of next_run
  int every_days = 0;                // the deadline repeated after each advance
  std::string time_zone;
  std::string fallback;  // the default's setting value
  bool ranking_open = false;
  std::vector<Announcement> announcements;  // every year's, newest first
  std::string notice, error;
};
std::string term_page(const TermPage& p);

// A year kept: where its decisions came from (none for the first year), and its files.
struct KeptYear {
  std::int32_t run = 0;
  std::optional<YearOrigin> origin;
  std::vector<DownloadLink> files;
};
struct YearsPage {
  Viewer viewer;
  std::string title;            // "Your years", "Ann Smith (ann): years"
  std::string students;         // the students of the class directory, for a team
  std::vector<KeptYear> years;  // newest first
};
std::string years_page(const YearsPage& p);

// One line of the ranking the students may see.
struct RankingRow {
  std::size_t rank = 0;
  std::string names;
  std::string gain, inbreeding;  // per year, as text ("" when a single year)
  std::string decisions;
};
std::string ranking_page(const Viewer& viewer, const std::vector<RankingRow>& rows);

// The students' list for the instructor, with the forms that reset a password and add a
// student, and the confirmation before either.
struct StudentsPage {
  Viewer viewer;
  std::vector<OverviewRow> rows;
  std::vector<std::string> teams;
  // A confirmation asked for: what ("password" or "student") and the form's fields.
  std::string confirm;
  RosterLine pending;
  std::string error;
};
std::string students_page(const StudentsPage& p);

// A login slip: what a student needs to log in, shown once.
struct Slip {
  std::string login, name, team, password;
};
// The slips as a page of the site (after a reset or a new student).
std::string slips_page(const Viewer& viewer, const std::string& title,
                       const std::vector<Slip>& slips);
// The slips as a file of its own that prints one slip per student (kalvo-server new).
std::string slips_file(const std::vector<Slip>& slips);

}  // namespace server
