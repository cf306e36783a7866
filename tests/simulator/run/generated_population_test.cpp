// The fast relationship pass and the fast evaluation against their slow, obvious versions on a
// population made by the base-herd generator itself: real pedigrees (daughters of base cows by
// AI sires, dam exchanges), real record tables (several records per cow, running lactations,
// two herd-years), so that nothing the generator builds escapes the bit-for-bit comparison.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

#include "simulator/dynamics/base_herd.h"
#include "simulator/genetics/evaluation.h"
#include "simulator/genetics/inbreeding.h"
#include "tests/simulator/dynamics/fixture.h"
#include "tests/simulator/genetics/evaluation_reference.h"
#include "tests/simulator/genetics/inbreeding_reference.h"

namespace {

std::uint64_t bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

}  // namespace

TEST(GeneratedPopulation, FastPassAndEvaluationGiveTheLiteralBits) {
  for (double seed : {4711.0, 99991.0}) {
    setup::Context ctx = dyntest::class_context(6, 12, 40, 12);
    ctx.seed = seed;
    herd::Database fast;
    dynamics::generate_base_population(fast, ctx);
    ASSERT_GT(fast.nrec, 200);

    // This year's young stock after the animals, as the second pass takes them; the literal
    // pass has them as further rows of its animal table.
    herd::Database slow = fast;
    const int n = reference::write_young_stock_rows(slow, ctx.par.nherds);
    genetics::Pedigree pedigree = genetics::read_pedigree(fast, fast.nanim);
    genetics::append_young_stock(pedigree, fast, ctx.par.nherds);
    ASSERT_EQ(pedigree.size(), n);
    genetics::relationship_pass(fast, pedigree);
    reference::relationship_pass(slow, n);
    for (int a = 1; a <= fast.nanim; ++a) {
      ASSERT_EQ(bits(fast.sim.get(a, herd::kMendelFactor)),
                bits(slow.sim.get(a, herd::kMendelFactor)))
          << "row " << a;
      ASSERT_EQ(bits(fast.sim.get(a, herd::kDiagA)), bits(slow.sim.get(a, herd::kDiagA)))
          << "row " << a;
    }
    ASSERT_EQ(static_cast<int>(fast.young_diag.size()), n - fast.nanim);
    for (int a = fast.nanim + 1; a <= n; ++a)
      ASSERT_EQ(bits(fast.young_diag[a - fast.nanim - 1]), bits(slow.sim.get(a, herd::kDiagA)))
          << "young stock row " << a;

    std::ostringstream slow_console;
    const int slow_count = reference::evaluate(slow, ctx, slow_console);
    for (int threads : {1, 2}) {  // the evaluation on one thread and on two
      SCOPED_TRACE("threads " + std::to_string(threads));
      herd::Database db = fast;
      ctx.threads = threads;
      std::ostringstream fast_console;
      const int fast_count = genetics::evaluate(db, ctx, fast_console);
      EXPECT_EQ(fast_count, slow_count);
      EXPECT_GE(fast_count, 11);
      EXPECT_EQ(fast_console.str(), slow_console.str());
      const int rows = db.sol.rows_allocated() > slow.sol.rows_allocated()
                           ? db.sol.rows_allocated()
                           : slow.sol.rows_allocated();
      for (int r = 1; r < rows; ++r)
        for (int t = 1; t <= setup::kTraits; ++t)
          ASSERT_EQ(bits(db.sol.get(r, setup::trait(t))), bits(slow.sol.get(r, setup::trait(t))))
              << "row " << r << " trait " << t;
      for (int a = 1; a <= db.nanim; ++a)
        ASSERT_EQ(db.dat.get(a, herd::kPeLevel), slow.dat.get(a, herd::kPeLevel));
    }
  }
}
