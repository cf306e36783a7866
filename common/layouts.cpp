#include "common/layouts.h"

#include "common/errors.h"
#include "common/format.h"

namespace common {

namespace {

Value int_value(std::int32_t v) {
  return Value{std::int64_t{v}};
}

}  // namespace

// ---- RUN.SYS ----------------------------------------------------------------------------------

RunState read_run_state(const std::string& path) {
  Reader in = Reader::open(path, kRunFile);
  return read_run_state(in);
}

RunState read_run_state(Reader& in) {
  RunState s;
  in.read(s.iyear);
  in.read(s.nrec);
  in.read(s.nanim);
  in.read(s.nsire, s.nyoung);
  in.read(s.ncow, s.nheif);
  in.read(s.ncalfl);
  return s;
}

std::int32_t read_next_run(const std::string& path) {
  Reader in = Reader::open(path, kRunFile);
  std::int32_t iyear = 0;
  in.read(iyear);
  return iyear;
}

std::array<std::string, 6> run_state_lines(const RunState& s) {
  return {FreeLine().add(s.iyear).str(),
          FreeLine().add(s.nrec).str(),
          FreeLine().add(s.nanim).str(),
          FreeLine().add(s.nsire).add(s.nyoung).str(),
          FreeLine().add(s.ncow).add(s.nheif).str(),
          FreeLine().add(s.ncalfl).str()};
}

// ---- SIRES.SYS --------------------------------------------------------------------------------

const StateLayout& sires_layout() {
  static const StateLayout layout(kSiresFile, "(6I8,4F10.2)");
  return layout;
}

namespace {
std::array<Value, 10> sire_values(const SireLine& s) {
  std::array<Value, 10> v;
  for (int i = 0; i < 6; ++i) v[i] = int_value(s.field[i]);
  for (int t = 0; t < 4; ++t) v[6 + t] = Value{s.pta[t]};
  return v;
}
}  // namespace

std::string sire_line(const SireLine& s) {
  return sires_layout().format()(sire_values(s));
}

void write_sire_line(LineWriter& out, const SireLine& s) {
  sires_layout().write(out, sire_values(s));
}

std::array<std::int32_t, 6> read_sire_fields(Reader& in) {
  std::array<std::int32_t, 6> f{};
  in.read(f[0], f[1], f[2], f[3], f[4], f[5]);
  return f;
}

// ---- DAMS.SYS ---------------------------------------------------------------------------------

const StateLayout& dams_layout() {
  static const StateLayout layout(kDamsFile, "(8I15)");
  return layout;
}

namespace {
std::array<Value, 8> dam_values(const DamLine& d) {
  std::array<Value, 8> v;
  for (int i = 0; i < 8; ++i) v[i] = int_value(d[i]);
  return v;
}
}  // namespace

std::string dam_line(const DamLine& d) {
  return dams_layout().format()(dam_values(d));
}

void write_dam_line(LineWriter& out, const DamLine& d) {
  dams_layout().write(out, dam_values(d));
}

DamLine read_dam_fields(Reader& in) {
  DamLine d{};
  in.read(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
  return d;
}

// ---- YEARLINGS.TXT ----------------------------------------------------------------------------

namespace {
const Format& promotion_layout() {
  static const Format layout("(3I10)");
  return layout;
}
}  // namespace

std::string promotion_line(const Promotion& p) {
  return promotion_layout()({int_value(p.herd), int_value(p.yearling), int_value(p.new_id)});
}

std::string promotion_end_line() {
  return promotion_line(Promotion{});
}

std::string no_promotion_line() {
  return FreeLine().add(0).add(0).add(0).str();
}

Promotion read_promotion(Reader& in) {
  Promotion p;
  in.read(p.herd, p.yearling, p.new_id);
  return p;
}

// ---- MATINGS.TXT ------------------------------------------------------------------------------

std::string matings_header_line() {
  return FreeLine().add("Herd   Bull No.   Cow No.").str();
}

std::string mating_line(const Mating& m) {
  return FreeLine().add(m.herd).add(m.bull).add(m.cow).str();
}

std::string matings_end_line() {
  return mating_line(Mating{});
}

void skip_matings_header(Reader& in) {
  if (in.at_end())
    stop_in_file(in.name(), 1, "the file is empty; it should begin with the header line");
  in.read_line();
}

Mating read_mating(Reader& in) {
  Mating m;
  in.read(m.herd, m.bull, m.cow);
  return m;
}

}  // namespace common
