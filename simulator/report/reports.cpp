// The report loop of a run. Every herd of the class is summarised in turn, cows first, then
// yearlings and calves: the summaries feed the trend file and the exports of every herd, while
// only herd 1, the student's herd, gets a printed herd report. The sires report and the trend
// file follow once all herds are done.
#include "simulator/report/reports.h"

#include <vector>

#include "common/file_names.h"
#include "simulator/report/cows_summary.h"
#include "simulator/report/exports.h"
#include "simulator/report/genetic_summary.h"
#include "simulator/report/genotyping_section.h"
#include "simulator/report/report_lines.h"
#include "simulator/report/sires_report.h"
#include "simulator/report/trend_file.h"
#include "simulator/report/young_stock.h"

namespace report {

void write_reports(const herd::Database& db, const setup::Context& ctx, common::Staging& out) {
  common::LineWriter& census = out.create(common::kCensusFile);
  common::LineWriter& cows = out.create(common::kCowsCsvFile);
  Exports exports{census, cows};
  const RecordIndex records(db);
  std::vector<common::TrendLine> this_year;  // each herd's trend line

  for (int h = 1; h <= ctx.par.nherds; ++h) {
    common::LineWriter* report = nullptr;
    if (h == 1) {
      report = &out.create(common::herd_report_name(h, ctx.iyear));
      write_lines(*report, title_block(ctx, h));
    }
    const HerdSummary summary = cows_summary(db, ctx, h, records, report, exports);
    if (report) genetic_summary(db, h, ProgenyCounts(db), summary, *report);
    young_stock_summary(db, ctx, h, YoungStock::kYearlings, report, exports);
    young_stock_summary(db, ctx, h, YoungStock::kCalves, report, exports);
    if (report) {
      genotyping_section(db, ctx, *report);
      report->close();
    }
    this_year.push_back(trend_line(summary, ctx.par, h));
  }

  write_sires_and_trend(db, ctx, this_year, out, exports);
}

}  // namespace report
