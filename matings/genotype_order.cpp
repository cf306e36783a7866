/*
 * Orders genotype tests of herd 1's animals for the next run of kalvo, and lists the animals an
 * order may name. Both entry points first stop unless the directory holds the genotypes file that
 * a genomic class's run leaves. order_genotypes parses the IDs and checks each one against the
 * last run's candidates and against the IDs before it. Only when every ID has passed does it stage
 * the order file and commit it, so a Stop anywhere before that leaves the directory as it was.
 */
#include "matings/genotype_order.h"

#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/format.h"
#include "common/genotype_files.h"

namespace matings {

namespace {

constexpr std::int32_t kOwnHerd = 1;

void require_genotypes(const std::filesystem::path& dir, const std::string& option) {
  if (!std::filesystem::exists(dir / common::kGenotypesFile))
    common::stop(option + ": the directory holds no " + common::kGenotypesFile +
                 "; genotype tests are ordered in a genomic class (" + common::kGenomeParamFile +
                 " at its first run), after a run of kalvo");
}

// The IDs of `text`, separated by commas.
std::vector<std::int32_t> ids_of(const std::string& text) {
  std::vector<std::int32_t> ids;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // When no comma is left, comma is npos and substr clamps the length to the rest of the text:
    // "12,7" gives "12", then from start 3 gives "7" and returns {12, 7}.
    const std::string word = text.substr(start, comma - start);
    // Nine digits at most keep the value below 10^9, so std::stoi cannot overflow a 32-bit int. An
    // empty word stops, which refuses empty text, a doubled comma and a trailing comma alike.
    if (word.empty() || word.size() > 9 ||
        word.find_first_not_of("0123456789") != std::string::npos)
      common::stop("--genotype: expected IDs of herd 1's animals separated by commas, found '" +
                   common::printable(word) + "'");
    ids.push_back(std::stoi(word));
    if (comma == std::string::npos) return ids;
    start = comma + 1;
  }
}

}  // namespace

int order_genotypes(const std::filesystem::path& dir, const std::string& ids, std::ostream& out) {
  // The IDs are parsed before the genotypes file is looked for, so a malformed list is named even
  // in a class that is not genomic.
  const std::vector<std::int32_t> wanted = ids_of(ids);
  require_genotypes(dir, "--genotype");
  const std::vector<common::GenotypingCandidate> candidates =
      common::genotyping_candidates(dir, kOwnHerd);
  std::set<std::int32_t> seen;
  std::vector<common::GenotypeOrder> orders;
  for (const std::int32_t id : wanted) {
    const std::string fault = common::genotype_order_fault(candidates, kOwnHerd, id);
    if (!fault.empty()) common::stop("--genotype: " + fault);
    if (!seen.insert(id).second)
      common::stop("--genotype: animal " + std::to_string(id) +
                   " is given twice; an animal is tested once");
    orders.push_back({kOwnHerd, id});
  }
  common::Staging staging(dir);
  common::LineWriter& file = staging.create(common::kGenotypingFile);
  common::write_genotyping(file, orders);
  file.close();
  staging.commit();
  out << "matings: " << orders.size() << " genotype test" << (orders.size() == 1 ? "" : "s")
      << " of herd 1 ordered for the next run of kalvo (" << common::kGenotypingFile << ")\n";
  return 0;
}

int list_candidates(const std::filesystem::path& dir, std::ostream& out) {
  require_genotypes(dir, "--candidates");
  static const common::Format kLine{"(A13,I8,F10.1,I4,A10)"};
  out << "       ANIMAL      ID  PTA MILK  %R GENOTYPED\n";
  for (const common::GenotypingCandidate& c : common::genotyping_candidates(dir, kOwnHerd)) {
    // Adding half a percent before truncation rounds to the nearest percent: a reliability of
    // 0.436 prints as 44.
    const std::string tested = c.genotyped() ? "run " + std::to_string(c.tested) : "-";
    out << kLine({common::genotype_kind_name(c.kind), std::int64_t{c.id}, c.pta[0],
                  static_cast<std::int64_t>(c.rel * 100.0 + 0.5), tested})
        << '\n';
  }
  return 0;
}

}  // namespace matings
