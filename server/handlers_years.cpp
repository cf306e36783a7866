// The years kept of a class directory, for the student (her own, her team's) and for the
// instructor (any student's): where each year's decisions came from and each year's files, to
// download. A year and a file come from the request only as a number and a key checked against
// the list of kept files; the file's name is built by common/file_names, never taken from the
// request.
#include <map>
#include <set>

#include "common/file_names.h"
#include "server/app.h"
#include "server/responses.h"

namespace server {

namespace {

// The name a kept file had in the class directory.
std::string year_file_name(YearFile file, std::int32_t run) {
  switch (file) {
    case YearFile::matings:
      return common::kMatingsFile;
    case YearFile::yearlings:
      return common::kYearlingsFile;
    case YearFile::herd_report:
      return common::herd_report_name(1, run);
    case YearFile::sires_report:
      return common::sires_report_name(run);
    case YearFile::cows:
      return common::kCowsCsvFile;
    case YearFile::census:
      return common::kCensusFile;
  }
  return "";
}

const char* year_file_note(YearFile file) {
  switch (file) {
    case YearFile::matings:
      return "the matings as they reached kalvo";
    case YearFile::yearlings:
      return "the promotion";
    case YearFile::herd_report:
      return "herd report";
    case YearFile::sires_report:
      return "sires report";
    case YearFile::cows:
      return "the cows, for spreadsheets";
    case YearFile::census:
      return "every animal alive after the year";
  }
  return "";
}

}  // namespace

std::vector<KeptYear> App::kept_years(const std::string& directory, const std::string& file_path,
                                      const std::string& query) {
  const std::map<std::int32_t, std::vector<YearFile>> files = store_.year_files(directory);
  std::map<std::int32_t, YearRecord> records;
  for (const YearRecord& y : store_.years(directory)) records[y.run] = y;
  std::set<std::int32_t> runs;
  for (const auto& [run, f] : files) runs.insert(run);
  for (const auto& [run, y] : records) runs.insert(run);
  std::vector<KeptYear> out;
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    KeptYear k;
    k.run = *r;
    if (records.count(*r)) k.origin = year_origin(records.at(*r));
    const auto kept = files.find(*r);
    for (YearFile f : kYearFiles)
      if (kept != files.end() &&
          std::find(kept->second.begin(), kept->second.end(), f) != kept->second.end())
        k.files.push_back(
            {file_path + "?" + query + "year=" + std::to_string(*r) + "&file=" + year_file_key(f),
             year_file_name(f, *r), year_file_note(f)});
    out.push_back(std::move(k));
  }
  return out;
}

Response App::year_file(const std::string& directory, const Context& c) {
  const auto arg = [&](const char* name) {
    const auto a = c.request.query.find(name);
    return a == c.request.query.end() ? std::string() : a->second;
  };
  const std::optional<std::int32_t> run = id_value(arg("year"));
  std::optional<YearFile> file;
  for (YearFile f : kYearFiles)
    if (arg("file") == year_file_key(f)) file = f;
  if (!run || !file) return plain(404, "no such year or file");
  const std::optional<std::string> content = store_.year_file(directory, *run, *file);
  if (!content) return plain(404, "no such year or file");
  const bool csv = *file == YearFile::cows;
  return attachment(csv ? "text/csv; charset=utf-8" : "text/plain; charset=utf-8", *content,
                    year_file_name(*file, *run));
}

Response App::get_years(Context& c) {
  const std::string name = directory(c);
  YearsPage p;
  p.viewer = viewer(c);
  p.title = "Your years";
  if (name != c.session->login)
    p.students = "Team " + name + ": " + students_by_directory(store_)[name];
  p.years = kept_years(name, "/years/file", "");
  return page(200, years_page(p));
}

Response App::get_year_file(Context& c) {
  return year_file(directory(c), c);
}

namespace {

// The student named by the request's login, if it is one.
std::optional<Account> student_asked(Store& store, const Context& c) {
  const auto a = c.request.query.find("login");
  if (a == c.request.query.end() || !valid_login(a->second)) return std::nullopt;
  std::optional<Account> account = store.account(a->second);
  if (!account || account->instructor) return std::nullopt;
  return account;
}

}  // namespace

Response App::get_student(Context& c) {
  const std::optional<Account> a = student_asked(store_, c);
  if (!a) return plain(404, "no such student");
  const std::string name = directory_of(store_, a->login);
  YearsPage p;
  p.viewer = viewer(c);
  p.title = a->name + " (" + a->login + "): years";
  p.students = (name != a->login ? "Team " + name + ": " : std::string("Class directory: ")) +
               students_by_directory(store_)[name];
  p.years = kept_years(name, "/instructor/years/file", "login=" + a->login + "&");
  return page(200, years_page(p));
}

Response App::get_student_year_file(Context& c) {
  const std::optional<Account> a = student_asked(store_, c);
  if (!a) return plain(404, "no such student");
  return year_file(directory_of(store_, a->login), c);
}

}  // namespace server
