// decisions/ holds the automatic decisions of a class: the matings that kalvo-decisions writes for
// every herd, and the matings of the other herds added to a student's decisions for herd 1, so
// that the herds of a class keep their size (kalvo-decisions, kalvo-class, the course server).
// It uses common/ only.
//
// Every dam listed in DAMS.SYS (cows, then heifers) is mated to an AI sire of SIRES.SYS by a
// strategy: best, every dam to the AI sire with the highest PTA for milk; random, each dam to a
// sire drawn by a small generator started from a seed; cycle, the sires in turn. A herd gets at
// most 99 matings, the most that kalvo takes from the file for one herd. The lines are written
// through the common line layouts and the directory's commit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace decisions {

enum class Strategy { kBest, kRandom, kCycle };

// The strategy of the name "best", "random" or "cycle"; nothing for any other text.
std::optional<Strategy> strategy_named(std::string_view name);

// Writes YEARLINGS.TXT (no promotion) and MATINGS.TXT mating every dam of every herd of the
// class directory `dir` by `strategy`. Decision files already there are a Stop naming the file
// unless `force`. The caller holds the directory's lock.
void write_every_herd(const std::filesystem::path& dir, Strategy strategy, std::uint64_t seed,
                      bool force);

struct OtherHerdsAdded {
  bool kept_student_file = false;  // MATINGS.TXT was there and its lines are kept as they were
  int herds = 0;                   // herds whose matings were added
  int matings = 0;                 // mating lines added
};

// Adds to the decisions of the class directory `dir` the matings of every herd other than herd 1
// that has none in them, each of its dams (cows and heifers) mated by `other` with the generator
// started from `seed`, so that the other herds keep their size (without them kalvo mates their
// cows only, and their heifers leave).
//
// When MATINGS.TXT is there (the student's decisions), every one of its lines stays byte for
// byte as it is, and the added lines go in before the line of the first higher herd, or before
// the line that ends the list; YEARLINGS.TXT is left alone. When it is not, MATINGS.TXT is
// written: herd 1's dams mated by `herd1` if given (else none, and kalvo gives herd 1 its
// automatic matings), then the other herds; and YEARLINGS.TXT without promotion if it is
// missing. Herds of the file out of increasing order are a Stop naming the file and the line.
// The caller holds the directory's lock (common::DirectoryLock) and has recovered the directory.
OtherHerdsAdded add_other_herds(const std::filesystem::path& dir, Strategy other,
                                std::uint64_t seed, std::optional<Strategy> herd1 = std::nullopt);

}  // namespace decisions
