// The pages: each page's data is a plain struct, filled by the request's handler and rendered
// here. Every text that reaches a page passes through one escaping function in pages.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/class_dir.h"
#include "server/matings_view.h"
#include "server/reports.h"
#include "server/store.h"

namespace server {

// Who sees the page: empty login when nobody is signed in.
struct Viewer {
  std::string login, name;
  bool instructor = false;
  std::string csrf;
};

std::string login_page(const std::string& csrf, const std::string& error);

// A file the student downloads: its path, its file name, and what the page says after it ("" for
// nothing).
struct DownloadLink {
  std::string path, name, note;
};

struct HomePage {
  Viewer viewer;
  HerdSummary herd;
  std::string figures_json;  // the dashboard's figures of this class directory
  std::vector<ReportTable> herd_tables, sire_tables;
  std::vector<DownloadLink> downloads;
};
std::string home_page(const HomePage& p);

struct MatingsPage {
  Viewer viewer;
  MatingsView view;
  std::string notice;      // after a submission
  std::string error;       // a refused submission's reason
  bool advancing = false;  // the year is being advanced: no submission now
};
std::string matings_page(const MatingsPage& p);

struct OverviewRow {
  std::string login, name;
  std::int64_t last_login = 0;
  HerdSummary herd;
  std::string error;  // the directory could not be read
};
struct InstructorPage {
  Viewer viewer;
  std::vector<OverviewRow> rows;
  std::string other_herds;  // the course's setting: a strategy's name, or "" (left to kalvo)
  bool advancing = false;
  std::string notice, error;
};
std::string instructor_page(const InstructorPage& p);

struct AdvancePage {
  Viewer viewer;
  std::vector<AdvanceItem> items;
  bool running = false;
};
std::string advance_page(const AdvancePage& p);
// The same as one line of text: "running N of M" or "done N of M[, K failed]".
std::string advance_text(const AdvancePage& p);

std::string dashboard_page(const Viewer& viewer, const std::string& figures_json);
// The audit log, newest first, then the refused requests counted per address and window.
std::string audit_page(const Viewer& viewer, const std::vector<AuditEntry>& entries,
                       const std::vector<RefusalCount>& refusals);
std::string message_page(const Viewer& viewer, const std::string& title, const std::string& text);

// The class as CSV: one line per student.
std::string class_csv(const std::vector<OverviewRow>& rows);

}  // namespace server
