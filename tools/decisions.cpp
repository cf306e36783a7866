// kalvo-decisions: writes the decision files of a whole class without a dialogue, so that a
// class can be simulated over several years unattended (demonstrations and tests).
//
// Every cow and heifer listed in DAMS.SYS, of every herd, is mated to an AI sire of SIRES.SYS:
//   kalvo-decisions [best|random|cycle] [seed]
// best   every female to the AI sire with the highest PTA for milk;
// random each female to a sire drawn at random (a small generator seeded with `seed`);
// cycle  the sires in turn (the default).
// A herd gets at most 99 matings, the most that kalvo takes from the file for one herd.
// No yearling bull is promoted. Runs in the current working directory.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "common/format.h"
#include "common/freeform.h"
#include "common/layouts.h"

namespace {

struct Sire {
  std::int32_t id = 0;
  double pta_milk = 0;
};

int write_decisions(const std::string& choice, std::uint64_t seed) {
  common::DirectoryLock lock(".");
  common::recover_class_directory(".", std::cerr);
  std::vector<Sire> sires;
  {
    auto in = common::Reader::open("SIRES.SYS", "SIRES.SYS");
    while (!in.at_end()) {
      std::vector<double> f = in.read_reals(7);
      if (!common::is_ai_sire_id(static_cast<std::int32_t>(f[1]))) break;  // yearlings follow
      sires.push_back({static_cast<std::int32_t>(f[1]), f[6]});
    }
  }
  if (sires.empty()) common::stop("SIRES.SYS: no AI sire listed");

  // Dams per herd, in file order (cows of every herd come before the heifers).
  std::map<std::int32_t, std::vector<std::int32_t>> dams;
  {
    auto in = common::Reader::open("DAMS.SYS", "DAMS.SYS");
    while (!in.at_end()) {
      std::vector<std::int32_t> f = in.read_ints(3);
      dams[f[0]].push_back(f[2]);
    }
  }

  std::size_t best = 0;
  for (std::size_t i = 1; i < sires.size(); ++i)
    if (sires[i].pta_milk > sires[best].pta_milk) best = i;

  common::Staging out(".");
  common::LineWriter& matings = out.create(common::kMatingsFile);
  matings.line(common::matings_header_line());
  std::uint64_t state = seed * 2862933555777941757ULL + 3037000493ULL;
  std::size_t turn = 0;
  for (const auto& [h, ids] : dams) {
    int taken = 0;
    for (std::int32_t id : ids) {
      if (++taken > common::kMaxFileMatingsPerHerd) break;
      std::size_t s = turn++ % sires.size();
      if (choice == "best") {
        s = best;
      } else if (choice == "random") {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        s = static_cast<std::size_t>((state >> 33) % sires.size());
      }
      matings.line(common::mating_line({h, sires[s].id, id}));
    }
  }
  matings.line(common::matings_end_line());
  out.create(common::kYearlingsFile).line(common::no_promotion_line());
  out.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string choice = argc > 1 ? argv[1] : "cycle";
  if (choice != "best" && choice != "random" && choice != "cycle") {
    std::cerr << "usage: kalvo-decisions [best|random|cycle] [seed]\n";
    return 2;
  }
  std::uint64_t seed = argc > 2 ? std::stoull(argv[2]) : 1;
  try {
    return write_decisions(choice, seed);
  } catch (const common::Stop& e) {
    std::cerr << "kalvo-decisions: " << e.what() << '\n';
    return common::kStopStatus;
  }
}
