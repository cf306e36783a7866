// Productive and reproductive summary of a herd's cows. A cow's reproductive history (her last
// calving, her calvings, services per conception and days open) is read back from her breeding
// cycle by dynamics, which writes it (reproduction.h); her completed lactations give her last
// record and her averages. The herd's sums of records and breeding values make the herd's
// summary, which the genetic summary and the trend line read.
#include "simulator/report/cows_summary.h"

#include <optional>
#include <span>

#include "common/format.h"
#include "simulator/dynamics/reproduction.h"
#include "simulator/report/report_lines.h"
#include "simulator/setup/traits.h"

namespace report {

using dynamics::kFirstServiceAgeDays;
using herd::Database;

RecordIndex::RecordIndex(const Database& db) {
  for (int r = 1; r <= db.nrec; ++r) {
    const int c = db.rec.get(r, herd::kRecCow);
    if (c < 0) continue;
    if (static_cast<std::size_t>(c) >= first_.size())
      first_.resize(static_cast<std::size_t>(c) + 1, 0);
    if (first_[static_cast<std::size_t>(c)] == 0) first_[static_cast<std::size_t>(c)] = r;
  }
}

int RecordIndex::first(int cow) const {
  if (cow < 0 || static_cast<std::size_t>(cow) >= first_.size()) return 0;
  return first_[static_cast<std::size_t>(cow)];
}

CowProduction cow_production(const Database& db, int vdate, int c, int first_record) {
  CowProduction p;
  const int birth = db.dat.get(c, herd::kBirth);
  const int last_event = db.dat.get(c, herd::kLastEvent);
  p.number = db.dat.get(c, herd::kId);

  // Completed lactations: her consecutive records up to the first one still running.
  double sum_milk = 0;
  double sum_fat = 0;
  double sum_prot = 0;
  double sum_sc = 0;
  for (int r = first_record; r >= 1 && r <= db.nrec; ++r) {
    if (db.rec.get(r, herd::kRecCow) != c || db.rec.get(r, herd::kRecComplete) == 0) break;
    ++p.nr;
    p.last = r;
    sum_milk += db.rec.get(r, herd::kRecMilk);
    sum_fat += db.rec.get(r, herd::kRecFat) / 100.0;
    sum_prot += db.rec.get(r, herd::kRecProt) / 100.0;
    sum_sc += db.rec.get(r, herd::kRecScc) / 100.0;
  }
  if (p.last > 0) {
    const std::int64_t milk = db.rec.get(p.last, herd::kRecMilk);
    const std::int64_t fat = db.rec.get(p.last, herd::kRecFat);
    const std::int64_t prot = db.rec.get(p.last, herd::kRecProt);
    p.last_milk = milk;
    p.last_fat = fat / 100.0;
    p.last_fat_kg = milk * fat / 10000;
    p.last_prot = prot / 100.0;
    p.last_prot_kg = milk * prot / 10000;
    p.last_sc = db.rec.get(p.last, herd::kRecScc) / 100.0;
  }
  if (p.nr > 0) {
    const double nr = static_cast<double>(p.nr);
    p.avg_milk = sum_milk / nr;
    p.avg_fat = sum_fat / nr;
    p.avg_prot = sum_prot / nr;
    p.avg_sc = sum_sc / nr;
    p.avg_fat_kg = p.avg_milk * p.avg_fat / 100;
    p.avg_prot_kg = p.avg_milk * p.avg_prot / 100;
  }

  p.birth = setup::agefor(birth);
  p.age = (vdate - birth) / 365.25;

  // Her reproductive history, read back from her breeding cycle.
  const int x = dynamics::cycle_start(db, c);
  p.nc = dynamics::calvings(db, c, vdate, static_cast<int>(p.nr));
  p.ai = dynamics::services_per_conception(db, c, static_cast<int>(p.nc));
  p.open = dynamics::days_open(p.ai);
  if (const std::optional<int> calved = dynamics::last_calving(db, c))
    p.last_calving = setup::agefor(*calved);

  if (herd::has_left(db, c)) {
    p.status = kDied;
    // A heifer that left at her first mating has no disposal date.
    const std::optional<int> left = dynamics::disposal_date(db, c);
    p.undated = !left;
    if (left) p.status_date = setup::agefor(*left);
  } else if (last_event > vdate) {
    p.status = kOpen;
    if (p.nc == 0) {
      p.status_date = setup::agefor(birth + kFirstServiceAgeDays);
    } else {
      // A cow that has calved has a last calving date; x is the day it follows from.
      p.status_date = p.last_calving ? *p.last_calving : setup::agefor(x);
    }
  } else {
    p.status = kPregnant;
    p.status_date = setup::agefor(last_event);
    p.service_sire = db.dat.get(db.dat.get(c, herd::kServiceSire), herd::kId);
  }
  return p;
}

std::string cow_production_row(const CowProduction& p) {
  // Rows with a last calving date (the last record's fields hold zeros when she has no
  // completed lactation), pregnant with the service sire's number or without it.
  static const common::Format kRowPregnant{
      "(1X,I4,1X,2I1,1H/,2I1,1H/,2I1,1X,F4.1,2X,I2,F5.2,F6.1,1X,2I1,1H/,2I1,1H/,2I1,2X,"
      "I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2,2X,I2,1X,I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2,"
      "2X,A8,1X,2I1,1H/,2I1,1H/,2I1,1X,I6)"};
  static const common::Format kRow{
      "(1X,I4,1X,2I1,1H/,2I1,1H/,2I1,1X,F4.1,2X,I2,F5.2,F6.1,1X,2I1,1H/,2I1,1H/,2I1,2X,"
      "I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2,2X,I2,1X,I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2,"
      "2X,A8,1X,2I1,1H/,2I1,1H/,2I1)"};
  // Rows without a last calving date: eleven blanks where it would stand.
  static const common::Format kRowNoCalvingPregnant{
      "(1X,I4,1X,2I1,1H/,2I1,1H/,2I1,1X,F4.1,2X,I2,F5.2,F6.1,11X,"
      "I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2,2X,I2,1X,I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2,"
      "2X,A8,1X,2I1,1H/,2I1,1H/,2I1,1X,I6)"};
  static const common::Format kRowNoCalving{
      "(1X,I4,1X,2I1,1H/,2I1,1H/,2I1,1X,F4.1,2X,I2,F5.2,F6.1,11X,"
      "I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2,2X,I2,1X,I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2,"
      "2X,A8,1X,2I1,1H/,2I1,1H/,2I1)"};

  const bool pregnant = p.status == kPregnant;
  std::vector<common::Value> v;
  v.push_back(p.number);
  for (int d : p.birth) v.push_back(std::int64_t{d});
  v.insert(v.end(), {p.age, p.nc, p.ai, p.open});
  if (p.last_calving)
    for (int d : *p.last_calving) v.push_back(std::int64_t{d});
  v.insert(v.end(),
           {p.last_milk, p.last_fat, p.last_fat_kg, p.last_prot, p.last_prot_kg, p.last_sc});
  v.insert(v.end(), {p.nr, trunc_i(p.avg_milk), p.avg_fat, trunc_i(p.avg_fat_kg), p.avg_prot,
                     trunc_i(p.avg_prot_kg), p.avg_sc});
  v.push_back(p.status);
  for (int d : p.status_date) v.push_back(std::int64_t{d});
  if (pregnant) v.push_back(p.service_sire);

  const common::Format& f = p.last_calving ? (pregnant ? kRowPregnant : kRow)
                                           : (pregnant ? kRowNoCalvingPregnant : kRowNoCalving);
  std::string row = f(std::span<const common::Value>(v));
  // The status date ends every row that is not PREGNANT.
  if (p.undated) row.replace(row.size() - 8, 8, 8, ' ');
  return row;
}

namespace {

// The census line of a cow that stays in the herd.
CensusLine cow_census(const Database& db, int c) {
  return own_census(db, c, db.dat.get(c, herd::kId) / 100, false);
}

const std::vector<std::string>& headings() {
  static const std::vector<std::string> kHeadings{
      "                        REPRODUCTIVE DATA              LAST RECORD                  ALL "
      "RECORDS (AVERAGES)             CURRENT STATUS",
      "       BIRTH         ----------------------  -------------------------------  "
      "----------------------------------  ------------------------",
      "  NO    DATE    AGE  NC  AI   OPEN LCALVING   MILK %FAT  FAT %PROT PROT  SC   NR  MILK "
      "%FAT  FAT %PROT PROT  SC    STATUS    DATE    SIRE",
      " ---- -------- ----  -- ---- ----- --------  ----- ---- ---- ----- ---- ----  -- ----- "
      "---- ---- ----- ---- ----  -------- -------- ------",
  };
  return kHeadings;
}

}  // namespace

HerdSummary cows_summary(const Database& db, const setup::Context& ctx, int h,
                         const RecordIndex& records, common::LineWriter* report, Exports& exports) {
  if (report) {
    report->line(herd_rule());
    report->line(" PRODUCTIVE AND REPRODUCTIVE SUMMARY (COWS)");
    report->line(herd_rule());
    write_lines(*report, headings());
  }

  HerdSummary summary;
  for (const int c : herd::HerdCows(db, h)) {
    const CowProduction p = cow_production(db, ctx.vdate, c, records.first(c));
    summary.calvings.push_back(p.nc);
    summary.add(db, c, p.last);
    if (report) report->line(cow_production_row(p));
    if (!herd::has_left(db, c)) {
      exports.cows_line(db.dat.get(c, herd::kHerd), db.dat.get(c, herd::kId), ctx.iyear + 1);
      exports.census_line(cow_census(db, c));
    }
  }

  if (report) report->line(herd_rule());
  summary.average();
  if (report) {
    static const common::Format kOverall{
        "(2X,I3,1X,15HOVERALL        ,24X,I5,1X,F4.2,1X,I4,1X,F5.2,1X,I4,1X,F4.2)"};
    const GroupSummary& all = summary.all;
    const double milk = all.records[setup::kMilk];
    const double fat = all.records[setup::kFat];
    const double prot = all.records[setup::kProtein];
    const double sc = all.records[setup::kScc];
    report->line(kOverall({trunc_i(all.cows), trunc_i(milk), fat, trunc_i(milk * (fat / 100)), prot,
                           trunc_i(milk * (prot / 100)), sc}));
    report->line(herd_rule());
    for (int i = 0; i < 3; ++i) report->line(kBlankLine);
  }
  return summary;
}

}  // namespace report
