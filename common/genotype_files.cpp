/*
 * Reads and writes the two genotyping files of a genomic class and works out which animals a herd
 * may order tests for. GENOTYPES.SYS has one free-form first line (version, a, b, weight) and then
 * a line per genome that genotypes_layout writes and checks. GENOTYPING.TXT is a header, pairs of
 * herd and ID, and then 0 0. genotyping_candidates filters the GENOTYPES.SYS lines by herd and
 * kind. genotype_order_fault then looks an ordered ID up among those candidates.
 */
#include "common/genotype_files.h"

#include <algorithm>

#include "common/checks.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/format.h"

namespace common {

namespace {

// Widens the 32-bit field to the 64-bit whole number that Value is built from.
Value int_value(std::int32_t v) {
  return Value{std::int64_t{v}};
}

// The nine values in the column order of "(I2,I5,I8,I6,F10.2,3F10.4,F8.4)". This order must match
// both the layout's field numbers and the read statement in read_genotypes.
std::array<Value, 9> genotype_values(const GenotypeLine& g) {
  return {int_value(static_cast<std::int32_t>(g.kind)),
          int_value(g.herd),
          int_value(g.id),
          int_value(g.tested),
          Value{g.pta[0]},
          Value{g.pta[1]},
          Value{g.pta[2]},
          Value{g.pta[3]},
          Value{g.rel}};
}

// Former animals, AI sires and dead calves are left out: only a cow, yearling bull, heifer or live
// calf can be ordered.
bool can_be_ordered(GenotypeKind kind) {
  return kind == GenotypeKind::kCow || kind == GenotypeKind::kYearlingBull ||
         kind == GenotypeKind::kHeifer || kind == GenotypeKind::kCalf;
}

}  // namespace

const char* genotype_kind_name(GenotypeKind kind) {
  switch (kind) {
    case GenotypeKind::kFormer:
      return "former animal";
    case GenotypeKind::kAiSire:
      return "AI sire";
    case GenotypeKind::kCow:
      return "cow";
    case GenotypeKind::kYearlingBull:
      return "yearling bull";
    case GenotypeKind::kHeifer:
      return "heifer";
    case GenotypeKind::kCalf:
      return "calf";
    case GenotypeKind::kDeadCalf:
      return "calf that died";
  }
  // Reached only for a value outside the enum, such as an int cast to GenotypeKind that is not 0
  // to 6.
  return "animal";
}

// ---- GENOTYPES.SYS ------------------------------------------------------------------------------

const StateLayout& genotypes_layout() {
  // Built once, on the first call. narrow() tightens fields beyond what their columns hold: the
  // kind to 0..kLastGenotypeKind, herd and ID to 0 or more, the run to kLastRunNumber, and the
  // reliability to 0..1.
  static const StateLayout layout = [] {
    StateLayout l(kGenotypesFile, "(I2,I5,I8,I6,F10.2,3F10.4,F8.4)");
    l.narrow(1, {0, kLastGenotypeKind});
    l.narrow(2, {0, int_field(5).hi});
    l.narrow(3, {0, int_field(8).hi});
    l.narrow(4, {0, kLastRunNumber});
    l.narrow(9, {0, 1});
    return l;
  }();
  return layout;
}

void write_genotypes(Staging& staging, const GenotypesFile& file) {
  LineWriter& out = staging.create(kGenotypesFile);
  // The head line is free form and does not go through the layout, so its values are not checked
  // against a column width.
  out.line(FreeLine()
               .add(kGenotypesFileVersion)
               .add(file.scale.a)
               .add(file.scale.b)
               .add(file.scale.weight)
               .str());
  const StateLayout& layout = genotypes_layout();
  for (const GenotypeLine& g : file.lines) layout.write(out, genotype_values(g));
  out.close();
}

GenotypesFile read_genotypes(const std::filesystem::path& dir, std::int64_t lines,
                             const std::string& announced_by) {
  Reader in = Reader::open((dir / kGenotypesFile).string(), kGenotypesFile);
  GenotypesFile file;
  std::int32_t version = 0;
  in.read(version);
  if (version != kGenotypesFileVersion)
    stop_in_file(kGenotypesFile, in.line_number(),
                 "the file's version is " + std::to_string(version) + ", but this kalvo reads " +
                     std::to_string(kGenotypesFileVersion));
  {
    // The scaling stands on the same line as the version, after it. A Reader of its own reads it
    // from the text that the version's read left unread.
    Reader head = Reader::from_text(std::string(in.unread_text()), kGenotypesFile);
    head.read(file.scale.a, file.scale.b, file.scale.weight);
  }
  if (!(file.scale.b > 0.0) || !(file.scale.weight >= 0.0 && file.scale.weight < 1.0))
    stop_in_file(kGenotypesFile, 1,
                 "the scaling of the genomic relationships (" + value_text(file.scale.b) + ", " +
                     value_text(file.scale.weight) +
                     ") must have a factor above 0 and a weight from 0 to below 1");
  const StateLayout& layout = genotypes_layout();
  // A count of 0 or more reads exactly that many lines. The default of -1 reads until the end of
  // the file.
  for (std::int64_t i = 1; lines >= 0 ? i <= lines : !in.at_end(); ++i) {
    GenotypeLine g;
    std::int32_t kind = 0;
    in.read(kind, g.herd, g.id, g.tested, g.pta[0], g.pta[1], g.pta[2], g.pta[3], g.rel);
    // Built after the read, so each message names the line just read and the field number given.
    const LineCheck at(in);
    at.in(1, "what the animal is", kind, layout.field(1), "0 to 6");
    at.in(2, "the herd", g.herd, layout.field(2));
    at.in(3, "the ID", g.id, layout.field(3));
    at.in(4, "the run of the genotype", g.tested, layout.field(4));
    for (int t = 0; t < 4; ++t)
      at.in(5 + t, "a PTA", g.pta[static_cast<std::size_t>(t)], layout.field(5 + t));
    at.in(9, "the reliability", g.rel, layout.field(9), "0 to 1");
    // The cast happens only after field 1 has passed its 0..6 check.
    g.kind = static_cast<GenotypeKind>(kind);
    file.lines.push_back(g);
  }
  // Only a counted read demands that the file end there. An uncounted read has already reached the
  // end.
  if (lines >= 0) expect_counted_end(in, lines, announced_by);
  return file;
}

// ---- GENOTYPING.TXT -----------------------------------------------------------------------------

void write_genotyping(LineWriter& out, const std::vector<GenotypeOrder>& orders) {
  out.line(FreeLine().add("Herd   Animal No.").str());
  for (const GenotypeOrder& o : orders) out.line(FreeLine().add(o.herd).add(o.id).str());
  out.line(FreeLine().add(0).add(0).str());
}

std::vector<NumberedLine<GenotypeOrder>> read_genotyping(const std::filesystem::path& dir) {
  Reader in = Reader::open((dir / kGenotypingFile).string(), kGenotypingFile);
  if (in.at_end())
    stop_in_file(kGenotypingFile, 1, "the file is empty; it should begin with the header line");
  // The header line's text is read and discarded.
  in.read_line();
  std::vector<NumberedLine<GenotypeOrder>> orders;
  for (;;) {
    // Running out of lines before 0 0 is reported at the line after the last one read.
    if (in.at_end())
      stop_in_file(kGenotypingFile, in.line_number() + 1,
                   "the file ends before the line 0 0 that ends the list");
    const std::vector<std::int32_t> v =
        in.read_line_ints(2, "a herd and the ID of an animal to genotype; 0 0 at the end");
    // Only both values 0 end the list. A line such as 0 5 is kept as an order.
    if (v[0] == 0 && v[1] == 0) break;
    // The line number is kept so that later checks can name the line of a refused order.
    orders.push_back({{v[0], v[1]}, in.line_number()});
  }
  in.expect_end("the list of genotype tests ended with 0 0 on an earlier line");
  return orders;
}

// ---- Candidates ---------------------------------------------------------------------------------

std::vector<GenotypingCandidate> genotyping_candidates(const GenotypesFile& file,
                                                       std::int32_t herd) {
  std::vector<GenotypingCandidate> out;
  for (const GenotypeLine& g : file.lines)
    if (g.herd == herd && can_be_ordered(g.kind))
      out.push_back({g.kind, g.id, g.tested, g.pta, g.rel});
  return out;
}

std::vector<GenotypingCandidate> genotyping_candidates(const std::filesystem::path& dir,
                                                       std::int32_t herd) {
  // Reads the whole file without a count, so no line count is checked.
  return genotyping_candidates(read_genotypes(dir), herd);
}

std::string genotype_order_fault(const std::vector<GenotypingCandidate>& candidates,
                                 std::int32_t herd, std::int32_t id) {
  // Only the ID is compared. The herd is already fixed by how the candidates were chosen, and the
  // first match wins.
  const auto c = std::find_if(candidates.begin(), candidates.end(),
                              [&](const GenotypingCandidate& g) { return g.id == id; });
  if (c == candidates.end())
    return "animal " + std::to_string(id) +
           " is not a cow, heifer, yearling bull or live calf of herd " + std::to_string(herd) +
           " in the last run's lists";
  // An animal that is already genotyped is refused, and the message names the run that took its
  // genotype.
  if (c->genotyped())
    return std::string(genotype_kind_name(c->kind)) + " " + std::to_string(id) + " of herd " +
           std::to_string(herd) + " is genotyped already (run " + std::to_string(c->tested) + ")";
  // An empty string means the order is acceptable.
  return "";
}

}  // namespace common
