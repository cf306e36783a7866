#include "simulator/genetics/sharing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The pieces of a cut, as (first, last) pairs.
std::vector<std::pair<int, int>> pieces_of(const genetics::Pieces& p) {
  std::vector<std::pair<int, int>> out;
  for (int k = 0; k < p.count(); ++k) out.emplace_back(p.first(k), p.last(k));
  return out;
}

// Cuts cover the items once, in order, in at most 32 pieces, none empty; equal work gives equal
// pieces, and one heavy item makes a piece of its own.
TEST(Pieces, CutsCoverTheItemsOnceInPiecesOfAboutEqualWork) {
  struct Case {
    std::string name;
    int first, last;
    std::vector<int> work;                  // of items first .. last
    std::vector<std::pair<int, int>> want;  // empty: checked by the rules alone
  };
  std::vector<int> flat(64, 1), heavy(10, 1), zero(5, 0);
  heavy[3] = 1000;
  const Case cases[] = {
      {"64 equal items", 1, 64, flat, {}}, {"one heavy item", 11, 20, heavy, {{11, 14}, {15, 20}}},
      {"no work", 1, 5, zero, {{1, 5}}},   {"one item", 7, 7, {3}, {{7, 7}}},
      {"no items", 5, 4, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    genetics::Pieces p;
    p.cut(c.first, c.last, [&](int i) { return c.work[static_cast<std::size_t>(i - c.first)]; });
    const auto got = pieces_of(p);
    if (!c.want.empty()) {
      EXPECT_EQ(got, c.want);
    }
    EXPECT_LE(p.count(), genetics::Pieces::kPieces);
    int next = c.first;
    for (const auto& [first, last] : got) {
      EXPECT_EQ(first, next);
      EXPECT_LE(first, last);
      next = last + 1;
    }
    EXPECT_EQ(next, c.last >= c.first ? c.last + 1 : c.first);
  }
  genetics::Pieces p;
  p.cut(1, 64, [&](int i) { return flat[static_cast<std::size_t>(i - 1)]; });
  EXPECT_EQ(p.count(), 32);
  for (int k = 0; k < p.count(); ++k) EXPECT_EQ(p.last(k) - p.first(k), 1) << "piece " << k;
}

// A thread alone takes every piece, from its end: the front in order, the back in reverse; after a
// renewal, all of them again.
TEST(Pieces, OneThreadTakesEveryPieceFromItsEnd) {
  genetics::Pieces pass;
  pass.cut(1, 100, [](int) { return 1; });
  for (const auto end : {genetics::Pieces::End::kFront, genetics::Pieces::End::kBack}) {
    std::vector<int> firsts;
    pass.renew();
    pass.take(end, [&](int first, int) { firsts.push_back(first); });
    pass.take(end, [&](int first, int) { firsts.push_back(first); });  // none left
    ASSERT_EQ(firsts.size(), static_cast<std::size_t>(pass.count()));
    for (int k = 0; k < pass.count(); ++k)
      EXPECT_EQ(firsts[k],
                pass.first(end == genetics::Pieces::End::kFront ? k : pass.count() - 1 - k));
  }
}

// Two threads taking the pieces of many rounds from the two ends, meeting after each: every item
// is solved once a round, and each thread sees the other's writes of the round after the
// meeting.
TEST(Pieces, TwoThreadsTakeEveryPieceOnceARound) {
  constexpr int kItems = 1000, kRounds = 300;
  genetics::Pieces pass;
  pass.cut(1, kItems, [](int i) { return i % 7 + 1; });
  std::vector<int> solved(kItems + 1, 0);  // rounds in which each item was solved
  genetics::Meeting meet;
  int mismatches[2] = {0, 0};
  auto work = [&](int t) {
    for (int round = 1; round <= kRounds; ++round) {
      if (t == 0) pass.renew();
      meet.arrive_and_wait();  // the pieces are renewed
      pass.take(t == 0 ? genetics::Pieces::End::kFront : genetics::Pieces::End::kBack,
                [&](int first, int last) {
                  for (int i = first; i <= last; ++i) ++solved[i];
                });
      meet.arrive_and_wait();  // the round is done
      for (int i = 1; i <= kItems; ++i)
        if (solved[i] != round) ++mismatches[t];
      meet.arrive_and_wait();  // both have looked
    }
  };
  std::thread second(work, 1);
  work(0);
  second.join();
  EXPECT_EQ(mismatches[0], 0);
  EXPECT_EQ(mismatches[1], 0);
}

}  // namespace
