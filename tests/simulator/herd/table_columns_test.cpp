// The columns of the herd database: each table is indexed only by its own column type, and the
// named columns and the helpers that compute a column from a trait or a herd land on the column
// numbers that the saved files and the reports use.
#include <gtest/gtest.h>

#include <string>

#include "simulator/herd/database.h"
#include "simulator/setup/traits.h"

namespace {

using namespace herd;

// Whether table type T can be written and read with a column of type C.
template <class T, class C>
constexpr bool indexes = requires(T& t, const T& ct, C c) {
  t(1, c);
  ct.get(1, c);
};

template <class T, class Own, class Other>
constexpr bool only_own_columns =
    indexes<T, Own> && !indexes<T, int> && !indexes<T, Other> && !indexes<T, double>;

static_assert(only_own_columns<decltype(Database::dat), DatColumn, RecColumn>);
static_assert(only_own_columns<decltype(Database::sim), SimColumn, DatColumn>);
static_assert(only_own_columns<decltype(Database::sol), setup::Trait, SimColumn>);
static_assert(only_own_columns<decltype(Database::rr), RrColumn, RelColumn>);
static_assert(only_own_columns<decltype(Database::rel), RelColumn, RrColumn>);
static_assert(only_own_columns<decltype(Database::rec), RecColumn, DatColumn>);
static_assert(only_own_columns<decltype(Database::bu), BuColumn, CoColumn>);
static_assert(only_own_columns<decltype(Database::co), CoColumn, BuColumn>);
static_assert(only_own_columns<decltype(Database::mat), MatColumn, CoColumn>);
static_assert(only_own_columns<decltype(Database::calf1), CalfColumn, DatColumn>);
static_assert(only_own_columns<decltype(Database::calf2), CalfColumn, BuColumn>);
static_assert(only_own_columns<decltype(Database::cow), HerdColumn, DatColumn>);
static_assert(only_own_columns<decltype(Database::sist), setup::Trait, SimColumn>);

// Column numbers as PEDIGREE.SYS, SIMVAL.SYS, RECORDS.SYS and the cow index lay them out:
// breeding values 1-4 and permanent environments 5-8 of SIMVAL.SYS, the four trait values in
// fields 4-7 of RECORDS.SYS, herd h in column h of the cow index.
TEST(TableColumns, HelpersGiveTheFilesColumnNumbers) {
  const struct {
    const char* what;
    int column;
    int number;
  } cases[] = {
      {"tbv(milk)", tbv(setup::kMilk), 1},
      {"tbv(SC)", tbv(setup::kScc), 4},
      {"pe(milk)", pe(setup::kMilk), 5},
      {"pe(SC)", pe(setup::kScc), 8},
      {"kMendelFactor", kMendelFactor, 9},
      {"kDiagA", kDiagA, 10},
      {"rec_trait(milk)", rec_trait(setup::kMilk), 4},
      {"rec_trait(fat)", rec_trait(setup::kFat), 5},
      {"rec_trait(SC)", rec_trait(setup::kScc), 7},
      {"herd_column(1)", herd_column(1), 1},
      {"herd_column(kMaxHerds)", herd_column(kMaxHerds), kMaxHerds},
      {"setup::trait(3)", setup::trait(3), setup::kProtein},
      {"kHerdCalves", kHerdCalves, 1},
      {"kCoDam", kCoDam, 5},
      {"kBuRow", kBuRow, 3},
      {"kMatDam", kMatDam, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.column, c.number) << c.what;
}

// Column(c) addresses column c of the row, as the saved files' whole-row copies rely on.
TEST(TableColumns, ColumnByNumberAddressesThatColumn) {
  Database db;
  for (int c = 1; c <= db.dat.columns; ++c) db.dat(2, db.dat.column(c)) = 100 + c;
  const std::int32_t* row = db.dat.row(2);
  for (int c = 1; c <= db.dat.columns; ++c) EXPECT_EQ(row[c - 1], 100 + c) << c;
  EXPECT_EQ(db.dat.get(2, kSire), 106);
  EXPECT_EQ(db.dat.get(2, kServiceSire), 114);
}

}  // namespace
