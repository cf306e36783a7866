// Genetic trend of each herd, year by year. Besides the cows' average production and average
// transmitting abilities, a line gives the herd's genetic level: the average PTA corrected for
// the expected inbreeding depression (mean F times the depression per unit of F) and for the
// two marker genes (allele-1 frequency times the effect of an allele), each halved like a PTA.
// The file only grows: earlier years' lines are written back as they were read.
#include "simulator/report/trend_file.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/checks.h"
#include "common/errors.h"
#include "common/format.h"
#include "common/layouts.h"
#include "simulator/report/reports.h"
#include "simulator/setup/traits.h"

namespace report {

TrendLine trend_line(const herd::Database& db, const setup::Params& par, int h) {
  TrendLine v{};
  // The herd number goes through single precision, as the file has always held it.
  v[0] = static_cast<double>(static_cast<float>(h));
  using herd::record_sum;
  const double n = db.resum.get(h, herd::kSummedCows);
  v[1] = n;
  if (n <= 0) return v;

  const double milk = db.resum.get(h, record_sum(setup::kMilk));
  v[2] = milk;
  v[3] = db.resum.get(h, record_sum(setup::kFat));
  v[4] = db.resum.get(h, record_sum(setup::kFat)) / 100 * milk;
  v[5] = db.resum.get(h, record_sum(setup::kProtein));
  v[6] = db.resum.get(h, record_sum(setup::kProtein)) / 100 * milk;
  v[7] = db.resum.get(h, record_sum(setup::kScc));
  const double fm = db.resum.get(h, herd::kInbreedingSum) / n;
  const double p1 = db.resum.get(h, herd::kGene1Copies) / (n + n);
  const double p2 = db.resum.get(h, herd::kGene2Copies) / (n + n);
  for (int t = 1; t <= setup::kTraits; ++t) {
    // The averages of the summary are already back from hundredths: half of them is the PTA.
    const double pta = db.resum.get(h, herd::solution_sum(t)) / 2;
    // Depression and marker effects of traits 2-4 are held in hundredths.
    const double half = t == 1 ? 2 : 200;
    v[7 + t] = pta;
    v[11 + t] =
        pta - fm * par.inbdep[t] / half + p1 * par.emk[1][t] / half + p2 * par.emk[2][t] / half;
  }
  v[16] = p1 * 100;
  v[17] = 100 - v[16];
  v[18] = p2 * 100;
  v[19] = 100 - v[18];
  v[20] = fm * 100;
  return v;
}

TrendLine trend_row(const herd::Database& db, int r) {
  TrendLine v{};
  for (int k = 1; k <= 21; ++k)
    v[static_cast<std::size_t>(k - 1)] = db.evol.get(r, db.evol.column(k));
  return v;
}

const common::StateLayout& trend_layout() {
  static const common::StateLayout layout("EVOL.SYS", "(21F15.2)");
  return layout;
}

std::string trend_text(const TrendLine& line) {
  std::vector<common::Value> values(line.begin(), line.end());
  return trend_layout().format()(std::span<const common::Value>(values));
}

void write_trend_line(common::LineWriter& out, const TrendLine& line) {
  std::array<common::Value, 21> values;
  for (std::size_t k = 0; k < line.size(); ++k) values[k] = line[k];
  trend_layout().write(out, values);
}

void read_trend_records(herd::Database& db, common::Reader& in, int count) {
  // Every value is written back with "(21F15.2)".
  const common::StateLayout& layout = trend_layout();
  for (int r = 1; r <= count; ++r) {
    const std::vector<double> v = in.read_reals(21);
    const common::LineCheck f(in);
    for (int k = 1; k <= 21; ++k) {
      f.in(k, "a value of the trend", v[static_cast<std::size_t>(k - 1)], layout.field(k));
      db.evol(r, db.evol.column(k)) = v[static_cast<std::size_t>(k - 1)];
    }
  }
  // Lines after the last record are not read: the run writes the history back without them.
}

void load_trend_file(herd::Database& db, const setup::Context& ctx,
                     const std::filesystem::path& dir) {
  if (ctx.iyear <= 1) return;  // the first run starts the history
  // The run number comes from RUN.SYS: one too large for the trend table is refused before the
  // number of lines is taken as a count.
  const std::int64_t lines = (std::int64_t{ctx.iyear} - 1) * ctx.par.nherds;
  if (lines > db.evol.capacity())
    common::stop_in_file(common::kRunFile, 1,
                         "the run number " + std::to_string(ctx.iyear) + " would need " +
                             std::to_string(lines) + " lines of EVOL.SYS, beyond the " +
                             db.evol.name() + "'s capacity of " +
                             std::to_string(db.evol.capacity()) + " rows");
  common::Reader in = common::Reader::open((dir / "EVOL.SYS").string(), "EVOL.SYS");
  read_trend_records(db, in, static_cast<int>(lines));
}

}  // namespace report
