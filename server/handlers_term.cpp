// The term's pages: the instructor's calendar (the deadline of the year's decisions and its
// repetition), the course's settings (the default decision, the students' view of the ranking),
// the announcements, and the ranking the students may see.
#include <cstdio>
#include <filesystem>

#include "dashboard/class_data.h"
#include "dashboard/page.h"
#include "server/app.h"
#include "server/responses.h"
#include "server/term.h"

namespace server {
namespace fs = std::filesystem;

Response App::term_answer(Context& c, int status, const std::string& notice,
                          const std::string& error) {
  TermPage p;
  p.viewer = viewer(c);
  p.next_run = p.viewer.term.run;
  // A deadline is shown only when one is stored for the next run and is still open.
  if (const std::optional<Deadline> d = store_.deadline(p.next_run); d && d->open) p.deadline = d;
  // std::atoi turns a missing setting (read as "0") into 0, and also any text that does not start
  // with a number.
  p.every_days = std::atoi(store_.setting(kRepeatSetting).value_or("0").c_str());
  p.time_zone = course_time_zone(store_);
  p.fallback = fallback_name(course_fallback(store_));
  p.ranking_open = ranking_open(store_);
  p.announcements = store_.announcements(0);
  p.notice = notice;
  p.error = error;
  return page(status, term_page(p));
}

Response App::get_term(Context& c) {
  return term_answer(c, 200, c.request.query.count("saved") ? "Saved." : "", "");
}

Response App::post_deadline(Context& c) {
  if (advancing()) return term_answer(c, 409, "", "The year is being advanced; try again after.");
  const std::int32_t next_run = course_next_run(course_, store_);
  // The form's run must equal the course's next run. A page loaded before the year advanced, or a
  // missing or unreadable run, gets 409 and nothing is set.
  if (id_value(c.form["run"]) != next_run)
    return term_answer(c, 409, "", "The year moved on since the page was loaded; nothing was set.");
  const std::optional<std::int64_t> at = parse_local_time(c.form["deadline"]);
  if (!at)
    return term_answer(c, 400, "",
                       "The deadline is not a date and time of the course's time zone.");
  // Only a future deadline is accepted: a time equal to now or earlier is refused.
  if (*at <= now())
    return term_answer(c, 400, "",
                       "The deadline has passed already; to advance now, use the overview's "
                       "button.");
  // An empty field counts as 0 days.
  const std::string every = c.form["every"].empty() ? "0" : c.form["every"];
  const std::optional<std::int32_t> days = id_value(every);
  if (!days || *days > 365)
    return term_answer(c, 400, "", "The days between deadlines are a whole number of 0 to 365.");
  // The deadline is stored open. The repetition is kept as a course-wide setting, not with the
  // run.
  store_.set_deadline({next_run, *at, true});
  store_.set_setting(kRepeatSetting, std::to_string(*days));
  audit(c, "deadline",
        "run " + std::to_string(next_run) + " at " + local_time_text(*at) + ", then every " +
            std::to_string(*days) + " days");
  return redirect("/instructor/term?saved=1");
}

Response App::post_settings(Context& c) {
  const std::optional<Fallback> f = fallback_named(c.form["default"]);
  if (!f) return term_answer(c, 400, "", "The default decision is not one of those offered.");
  const std::string ranking = c.form["ranking"];
  // Only two values pass: empty, stored as closed, and "open". The text is stored exactly as sent.
  if (!ranking.empty() && ranking != "open")
    return term_answer(c, 400, "", "The ranking is either open to the students or not.");
  store_.set_setting(kFallbackSetting, fallback_name(*f));
  store_.set_setting(kRankingSetting, ranking);
  audit(c, "settings",
        std::string("default ") + fallback_name(*f) + ", ranking " +
            (ranking.empty() ? "closed" : "open"));
  return redirect("/instructor/term?saved=1");
}

Response App::post_announcement(Context& c) {
  std::string text = c.form["text"];
  // One paragraph: line ends become blanks; other control characters are refused.
  for (char& ch : text)
    if (ch == '\r' || ch == '\n') ch = ' ';
  for (char ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
      return term_answer(c, 400, "", "The announcement holds a control character.");
  // Text made only of blanks is refused. The 500 limit counts bytes, so text with multi-byte UTF-8
  // characters holds fewer than 500 characters.
  if (text.find_first_not_of(' ') == std::string::npos || text.size() > 500)
    return term_answer(c, 400, "", "An announcement is 1 to 500 characters.");
  const std::int32_t run = course_next_run(course_, store_);
  store_.add_announcement({run, now(), text});
  audit(c, "announcement", "year " + std::to_string(run) + ": " + text);
  return redirect("/instructor/term?saved=1");
}

namespace {

std::string per_year(const std::optional<double>& v) {
  if (!v) return "";
  char b[32];
  // Adding 0.0 turns -0.0 into 0.0, so an exact negative zero prints as "0.00". A missing value
  // gives an empty cell.
  std::snprintf(b, sizeof b, "%.2f", *v + 0.0);
  return b;
}

}  // namespace

Response App::get_ranking(Context& c) {
  if (!ranking_open(store_)) return plain(404, "the instructor has not opened the ranking");
  // Directories with no entry in this map are shown under their own name.
  const std::map<std::string, std::string> students = students_by_directory(store_);
  std::vector<fs::path> dirs;
  for (const std::string& name : class_directories(store_)) dirs.push_back(course_.class_dir(name));
  const dashboard::Course read = dashboard::read_course(dirs);
  // ranks is indexed like read.students, while rows follow ranking_order. Each row therefore looks
  // up its rank by the student's index, not by its place in the list.
  const std::vector<std::size_t> ranks = dashboard::competition_ranks(read.students);
  std::vector<RankingRow> rows;
  for (const std::size_t i : dashboard::ranking_order(read.students)) {
    const dashboard::ClassData& d = read.students[i];
    const std::string name = d.dir.filename().string();
    bool on_default = false;
    rows.push_back({ranks[i], students.count(name) ? students.at(name) : name,
                    per_year(dashboard::change_per_year(d, common::kTrendLevelMilk)),
                    per_year(dashboard::change_per_year(d, common::kTrendInbreeding)),
                    decisions_note(store_.years(name), on_default)});
  }
  return page(200, ranking_page(viewer(c), rows));
}

}  // namespace server
