#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "simulator/dynamics/calving.h"

namespace {

using herd::Database;
using Row = std::array<std::int32_t, herd::kCalfColumns + 1>;  // columns 1..8 at [1..8]

Row row_of(const Database& db, int r) {
  Row x{};
  for (int col = 1; col <= herd::kCalfColumns; ++col)
    x[col] = db.calf1.get(r, db.calf1.column(col));
  return x;
}

void put_row(Database& db, int r, const Row& x) {
  for (int col = 1; col <= herd::kCalfColumns; ++col) db.calf1(r, db.calf1.column(col)) = x[col];
}

// calf1 with `counts[h]` calves per herd; each calf carries its herd and its place in
// column 1 and 2, and a genome of its own in column 8, so that every move shows.
void fill(Database& db, int nherds, const std::vector<int>& counts, std::mt19937& gen) {
  int r = nherds;
  for (int h = 1; h <= nherds; ++h) {
    db.calf1(h, herd::kHerdCalves) = counts[h];
    for (int k = 1; k <= counts[h]; ++k)
      put_row(db, ++r,
              {0, h, k, 1 + static_cast<int>(gen() % 2), 1, 1, 3, static_cast<int>(gen() % 5),
               100 * h + k});
  }
}

// The literal insertion: the calf goes to the row after herd h's block, every row from there
// to the end moving down one row first, then herd h's count grows by one.
void insert_literally(Database& db, int nherds, int h, const Row& calf) {
  int total = 0;
  int at = nherds + 1;
  for (int g = 1; g <= nherds; ++g) {
    total += db.calf1.get(g, herd::kHerdCalves);
    if (g <= h) at += db.calf1.get(g, herd::kHerdCalves);
  }
  for (int r = nherds + total; r >= at; --r) put_row(db, r + 1, row_of(db, r));
  put_row(db, at, calf);
  db.calf1(h, herd::kHerdCalves) += 1;
}

TEST(Calf1Insertions, MatchInsertingOneByOne) {
  std::mt19937 gen(2024);
  for (int trial = 0; trial < 200; ++trial) {
    const int nherds = 1 + static_cast<int>(gen() % 5);
    std::vector<int> counts(nherds + 1);
    for (int h = 1; h <= nherds; ++h) counts[h] = static_cast<int>(gen() % 4);
    Database fast;
    Database literal;
    std::mt19937 copy = gen;
    fill(fast, nherds, counts, gen);
    fill(literal, nherds, counts, copy);

    // Calvings in production order, herds in any order.
    const int calvings = static_cast<int>(gen() % 8);
    for (int k = 1; k <= calvings; ++k) {
      const int h = 1 + static_cast<int>(gen() % nherds);
      const Row calf = {0, 100 + h, 1000 + k, 2, 1, 2, 2, 9000 + k, 5000 + k};
      if (fast.calf1_pending.size() <= static_cast<std::size_t>(h))
        fast.calf1_pending.resize(h + 1);
      fast.calf1_pending[h].push_back(calf);
      insert_literally(literal, nherds, h, calf);
    }
    dynamics::finish_calf1_insertions(fast, nherds);

    int total = 0;
    for (int h = 1; h <= nherds; ++h) {
      EXPECT_EQ(fast.calf1.get(h, herd::kHerdCalves), literal.calf1.get(h, herd::kHerdCalves));
      total += literal.calf1.get(h, herd::kHerdCalves);
    }
    for (int r = 1; r <= nherds + total + 1; ++r)
      ASSERT_EQ(row_of(fast, r), row_of(literal, r)) << "trial " << trial << " row " << r;
    EXPECT_TRUE(fast.calf1_pending.empty());
  }
}

// Herd 1 receives a calf while herd 2 already has two: herd 2's rows move down by one and its
// count is unchanged.
TEST(Calf1Insertions, LaterHerdsMoveDown) {
  Database db;
  db.calf1(1, herd::kHerdCalves) = 1;
  db.calf1(2, herd::kHerdCalves) = 2;
  put_row(db, 3, {0, 1, 1, 1, 1, 1, 1, 500});
  put_row(db, 4, {0, 2, 1, 1, 1, 1, 1, 600});
  put_row(db, 5, {0, 2, 2, 1, 1, 1, 1, 700});
  db.calf1_pending.resize(2);
  db.calf1_pending[1].push_back({0, 1, 9, 2, 1, 2, 2, 800});
  dynamics::finish_calf1_insertions(db, 2);
  EXPECT_EQ(db.calf1.get(1, herd::kHerdCalves), 2);
  EXPECT_EQ(db.calf1.get(2, herd::kHerdCalves), 2);
  const int births[] = {500, 800, 600, 700};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(db.calf1.get(3 + k, herd::kCalfBirth), births[k]);
}

TEST(Calf1Insertions, BeyondTheCapacityStops) {
  Database db;
  db.calf1(1, herd::kHerdCalves) = herd::kCalfRows - 1;  // rows 2..100000 are in use
  db.calf1_pending.resize(2);
  db.calf1_pending[1].push_back({0, 1, 1, 1, 1, 1, 1, 1});
  try {
    dynamics::finish_calf1_insertions(db, 1);
    FAIL() << "no stop";
  } catch (const common::Stop& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(db.calf1.name()), std::string::npos) << what;
    EXPECT_NE(what.find("100000"), std::string::npos) << what;
  }
}

// The literal ordering: repeated passes over each herd's block exchanging two adjacent calves
// when the second was born strictly earlier, until a pass makes no exchange.
template <class T>
void order_literally(T& table, int nherds) {
  int first = nherds + 1;
  for (int h = 1; h <= nherds; ++h) {
    const int count = table.get(h, herd::kHerdCalves);
    bool exchanged = true;
    while (exchanged) {
      exchanged = false;
      for (int r = first + 1; r < first + count; ++r)
        if (table.get(r, herd::kCalfBirth) < table.get(r - 1, herd::kCalfBirth)) {
          for (int col = 1; col <= herd::kCalfColumns; ++col) {
            const std::int32_t x = table.get(r, T::column(col));
            table(r, T::column(col)) = table.get(r - 1, T::column(col));
            table(r - 1, T::column(col)) = x;
          }
          exchanged = true;
        }
    }
    first += count;
  }
}

TEST(OrderCalves, MatchesTheExchangePasses) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 100; ++trial) {
    const int nherds = 1 + static_cast<int>(gen() % 4);
    Database fast;
    for (auto* table : {&fast.calf1, &fast.calf2}) {
      int r = nherds;
      for (int h = 1; h <= nherds; ++h) {
        const int count = static_cast<int>(gen() % 12);
        (*table)(h, herd::kHerdCalves) = count;
        // Few distinct birth dates, so that ties are common; columns 1 and 2 tell calves apart.
        for (int k = 1; k <= count; ++k) {
          ++r;
          (*table)(r, herd::kCalfSire) = h;
          (*table)(r, herd::kCalfDam) = k;
          (*table)(r, herd::kCalfSex) = 1 + static_cast<int>(gen() % 2);
          (*table)(r, herd::kCalfBirth) = 100 + static_cast<int>(gen() % 4);
          (*table)(r, herd::kCalfGenome) = r;
        }
      }
    }
    Database literal = fast;
    dynamics::order_calves(fast, nherds);
    order_literally(literal.calf1, nherds);
    order_literally(literal.calf2, nherds);
    const int rows = std::max(fast.calf1.rows_allocated(), fast.calf2.rows_allocated());
    for (int r = 0; r < rows; ++r)
      for (int col = 1; col <= herd::kCalfColumns; ++col) {
        ASSERT_EQ(fast.calf1.get(r, fast.calf1.column(col)),
                  literal.calf1.get(r, literal.calf1.column(col)))
            << trial << " row " << r;
        ASSERT_EQ(fast.calf2.get(r, fast.calf2.column(col)),
                  literal.calf2.get(r, literal.calf2.column(col)))
            << trial << " row " << r;
      }
  }
}

}  // namespace
