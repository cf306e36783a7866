#include "tests/fuzz/harness.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "simulator/dynamics/record_merge.h"
#include "simulator/herd/database.h"
#include "simulator/herd/intake.h"
#include "simulator/herd/state_files.h"
#include "simulator/report/reports.h"
#include "simulator/setup/calendar.h"
#include "simulator/setup/context.h"
#include "simulator/setup/params.h"

namespace fuzz {

namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) std::abort();
}

class ScratchClass {
 public:
  ScratchClass() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    std::filesystem::copy(std::filesystem::path(KALVO_SOURCE_DIR) / "tests/fuzz/class", path_);
  }
  ~ScratchClass() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Restores a file of the scratch class when the input is done, whatever happened.
class StockFile {
 public:
  explicit StockFile(const std::string& name)
      : path_(scratch_class() / name), stock_(slurp(path_)) {}
  ~StockFile() { spit(path_, stock_); }
  StockFile(const StockFile&) = delete;
  StockFile& operator=(const StockFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string stock_;
};

std::string refusal;

void run_expecting_stops(const std::function<void()>& body) {
  refusal.clear();
  try {
    body();
  } catch (const common::Stop& stop) {
    // The refusal a run ends with: one line on standard error, exit status 2.
    refusal = stop.what();
  }
}

}  // namespace

const std::filesystem::path& scratch_class() {
  static const ScratchClass scratch;
  return scratch.path();
}

std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::pair<std::string_view, std::string_view> split_at_nul(std::string_view input) {
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return {input, {}};
  return {input.substr(0, nul), input.substr(nul + 1)};
}

const std::string& last_refusal() {
  return refusal;
}

void with_file(const std::string& name, std::string_view text, const std::function<void()>& body) {
  const StockFile stock(name);
  spit(stock.path(), text);
  run_expecting_stops(body);
}

void with_files(const std::string& name1, std::string_view text1, const std::string& name2,
                std::string_view text2, const std::function<void()>& body) {
  const StockFile stock1(name1), stock2(name2);
  spit(stock1.path(), text1);
  spit(stock2.path(), text2);
  run_expecting_stops(body);
}

void read_later_run() {
  const std::filesystem::path& dir = scratch_class();
  setup::Context ctx;
  ctx.par = setup::read_params((dir / "PARAM.TXT").string());
  ctx.first_run = ctx.par.iyear == 1;
  ctx.iyear = ctx.par.iyear;
  ctx.seed = ctx.par.seed;
  if (ctx.first_run) return;

  herd::Database db;
  herd::check_later_run_files(dir);
  herd::load_run_state(dir, db, ctx);
  herd::load_animals(dir, db, ctx);
  herd::load_sire_dam_lists(dir, db, ctx);
  report::load_trend_file(db, ctx, dir);
  report::zero_herd_summaries(db, ctx.par.nherds);

  const int month = 10 * ctx.par.line6[1] + ctx.par.line6[2];
  const int day = 10 * ctx.par.line6[4] + ctx.par.line6[5];
  const setup::VirtualDate vd = setup::virtual_date(ctx.par.acyear, ctx.iyear, month, day);
  ctx.vdate = vd.vdate;
  ctx.vdoy = vd.vdoy;
  ctx.digits = vd.digits;

  herd::load_effects(dir, db, ctx);
  herd::apply_yearlings(db, ctx, dir);
  herd::apply_matings(db, ctx, dir);
  herd::load_calves(dir, db, ctx);
  dynamics::merge_saved_records(db, ctx, dir);
}

}  // namespace fuzz
