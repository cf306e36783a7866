// Genetic evaluation: best linear unbiased prediction (BLUP) of every animal's breeding value
// under a repeatability animal model, the way a breeding organisation evaluates its cows and
// sires.
//
// Each trait is its own single-trait model: a complete lactation record is explained by the
// herd, the herd-year, the cow's additive genetic value and her permanent environment, plus
// three known covariates that are not estimated (inbreeding depression and the two marker
// genes, with their true effects). Herds and herd-years are fixed effects; the animal effect is
// shrunk by alpha = var(temporary) / var(genetic) through the pedigree (the inverse relationship
// matrix, built animal by animal from parents and progeny with each animal's Mendelian-sampling
// weight 1 / L(i,i)^2); the permanent environment is shrunk by gamma = var(temporary) /
// var(permanent). The mixed-model equations are solved by Gauss-Seidel: every equation uses the
// latest value of every other solution, so the order of the levels is part of the result.
//
// The lists every equation sums over (the complete records of each herd, each herd-year and each
// cow, and each animal's progeny) are built once, in table order, so each iteration costs what
// the data holds and every sum adds the same terms in the same order as a scan of the whole
// record table would. Each animal's coefficient is added up in the round from the weights her
// equation reads anyway, in the same order every round, which costs less than holding it.
//
// The evaluation holds what it needs and no more: a record is 16 bytes (24 when a trait's values
// span more than 16 bits), an animal's equation 32, her solution 32 and what her records read of
// her 48; the pedigree is let go for the rounds and the solution table is filled after them.
//
// A round solves the herds, then the animals in waves, each cow's permanent environments just
// before her animal equation: an animal's wave is one more than the latest wave of the animals
// she reads this round (her parents, and her kids' other parents in earlier rows), 0 if none. No
// two animals of a wave read each other, and every animal reads exactly the solutions she reads
// in row order, so the results are those of row order to the bit. The animals, their records and
// their progeny lists are held in that order, so a round reads them front to back.
//
// The methods it follows:
// - BLUP and the mixed-model equations: Henderson, C. R. (1975). Best linear unbiased estimation
//   and prediction under a selection model. Biometrics 31: 423-447.
// - The inverse relationship matrix from each animal's parents and progeny: Henderson, C. R.
//   (1976). A simple method for computing the inverse of a numerator relationship matrix used in
//   prediction of breeding values. Biometrics 32: 69-83; with inbreeding through the diagonal
//   factors L(i,i) of Quaas, R. L. (1976). Computing the diagonal elements and inverse of a large
//   numerator relationship matrix. Biometrics 32: 949-953.
// - Gauss-Seidel rounds that read the records again in every round instead of storing the
//   equations' coefficients ("iteration on data"), after Schaeffer, L. R. and Kennedy, B. W.
//   (1986). Computing strategies for solving mixed model equations. J. Dairy Sci. 69: 575-579.
//   The herd-years are solved with their herd, the permanent environments with their cow, and the
//   stopping rule is this program's own.
//
// Two threads can share a round without changing a bit of it. Herds are independent of each
// other (a herd's herd-years read only that herd's solution), and so are the animals of a wave
// with their permanent environments: each pass is cut into pieces that the threads take from
// its two ends, and they meet after each pass (sharing.h). The largest change is the same
// whichever thread found it.
#include "simulator/genetics/evaluation.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/errors.h"
#include "common/freeform.h"
#include "simulator/genetics/sharing.h"
#include "simulator/setup/traits.h"

// The rounds of iteration are compiled twice by g++ on x86-64: for processors with AVX2, where
// the four traits of a value fit one register, and for any other; the program picks one when it
// starts. Each lane is the same IEEE operation either way (no operations are fused into
// multiply-adds), so both give the same bits: the AVX2 one only takes fewer instructions. The
// sanitizer build (clang) runs the plain one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KALVO_ROUND_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KALVO_ROUND_CLONES
#endif

namespace genetics {
namespace {

// The four traits of a record, a solution or a sum side by side, in one vector value of the
// compiler's: each operation acts on the four at once, and each lane is the same IEEE operation
// as on its trait alone (no operations are fused into multiply-adds), so the results are those
// of four separate computations to the bit. Aligned as a double, so that rows pack as the arrays
// of doubles they are and the code for any processor reads them alike.
static_assert(setup::kTraits == 4);
typedef double Lanes __attribute__((vector_size(4 * sizeof(double)), aligned(sizeof(double))));
// Each trait's bits, to keep or clear a lane without arithmetic.
typedef std::int64_t BitLanes
    __attribute__((vector_size(4 * sizeof(std::int64_t)), aligned(sizeof(std::int64_t))));
typedef std::int32_t WholeLanes
    __attribute__((vector_size(4 * sizeof(std::int32_t)), aligned(sizeof(std::int32_t))));
// The values pass between this file's own functions only, so g++'s note that they pass
// differently with and without AVX does not concern any caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

struct Row {
  Lanes v;
  double operator[](int t) const { return v[t]; }
};
// A scalar operand stands for the same value in each trait.
inline Row operator+(Row a, Row b) {
  return {a.v + b.v};
}
inline Row operator-(Row a, Row b) {
  return {a.v - b.v};
}
inline Row operator*(Row a, Row b) {
  return {a.v * b.v};
}
inline Row operator/(Row a, Row b) {
  return {a.v / b.v};
}
inline Row operator+(double a, Row b) {
  return {a + b.v};
}
inline Row operator*(Row a, double b) {
  return {a.v * b};
}
inline Row operator/(Row a, double b) {
  return {a.v / b};
}
inline Row& operator+=(Row& a, Row b) {
  return a = a + b;
}
inline Row& operator-=(Row& a, Row b) {
  return a = a - b;
}

// A complete record as the equations read it: the cow (her place in the round), her herd-year
// level, and the four trait values, which are whole numbers and convert to the same doubles
// where they are used. The herd's and herd-year's solutions are read from the herd-year's row,
// the cow's permanent environment and covariates from her animal row.
struct WideRecord {
  int cow;
  int herd_year;  // (y - 1) x nherds + h
  std::int32_t value[setup::kTraits];
};
// The same in 16 bytes, when each trait's values lie within 65,535 of the trait's lowest (as a
// class's lactation records do): each value less that lowest, which is added back, as whole
// numbers, where the value is used.
struct NarrowRecord {
  int cow;
  int herd_year;
  std::uint16_t value[setup::kTraits];
};

// Items grouped into lists: list j (1-based) is items[start[j] .. start[j + 1] - 1].
struct Lists {
  std::vector<int> start;
  std::vector<int> items;
};

// Groups the positions i of list_of by list_of[i] (1..nlists; 0 = in no list), each list in
// increasing i.
Lists group(int nlists, const std::vector<int>& list_of) {
  Lists g;
  g.start.assign(static_cast<std::size_t>(nlists) + 2, 0);
  for (int j : list_of)
    if (j > 0) ++g.start[j + 1];
  for (int j = 1; j <= nlists; ++j) g.start[j + 1] += g.start[j];
  g.items.resize(static_cast<std::size_t>(g.start[nlists + 1]));
  std::vector<int> fill(g.start.begin(), g.start.end() - 1);
  for (std::size_t i = 0; i < list_of.size(); ++i)
    if (list_of[i] > 0) g.items[fill[list_of[i]]++] = static_cast<int>(i);
  return g;
}

// One progeny of an animal: the kid, the kid's other parent (0 unknown), both by their places in
// the round, and the kid's Mendelian-sampling weight 1 / L(k,k)^2.
struct Kid {
  int kid;
  int mate;
  double delta;
};

// What an animal's own equation reads besides the solutions, in one row of its own. Her
// progeny end where the next place's begin (a row after the last place closes them). Her
// coefficient is added up in the round from the weights it reads anyway, in the order it always
// had: her complete records, her own pedigree weight, a quarter of each kid's.
struct AnimalEquation {
  int first_record, end_record;  // her complete records: records[first_record .. end_record - 1]
  int sire, dam;                 // places; 0 unknown
  int first_kid;                 // her progeny: kids[first_kid .. the next place's first_kid - 1]
  double delta;                  // her Mendelian-sampling weight 1 / L(a,a)^2
};
static_assert(sizeof(AnimalEquation) == 32, "two animal rows to a cache line");

// Each trait's variance ratio alpha, residual over genetic: the weight of the pedigree.
Row residual_over_genetic(const setup::Params& par) {
  Row alpha;
  for (int t = 1; t <= setup::kTraits; ++t) alpha.v[t - 1] = par.vtc[t][t] / par.vg[t][t];
  return alpha;
}

// The animals in the order a round solves them: wave by wave, each wave in row order. An
// animal's wave is one more than the latest wave of the animals in earlier rows whose solutions
// she reads (her parents and her kids' other parents), 0 if none; no two animals of a wave read
// each other's solutions.
struct Waves {
  std::vector<int> row;    // row[i]: the animal at place i = 1 .. nanim; row[0] = 0
  std::vector<int> place;  // place[a] of animal a; place[0] = 0, the unknown parent (released
                           // once the equations are built)
  std::vector<int> start;  // wave w: places start[w] + 1 .. start[w + 1]
};

Waves waves_of(const Pedigree& ped) {
  const int n = ped.size();
  std::vector<int> wave(static_cast<std::size_t>(n) + 1, 0);
  int nwaves = 0;
  for (int a = 1; a <= n; ++a) {
    int w = 0;
    auto after = [&](int x) {
      if (x > 0 && x < a && wave[x] + 1 > w) w = wave[x] + 1;
    };
    after(ped.sire(a));
    after(ped.dam(a));
    for (const int k : ped.progeny(a)) after(ped.other_parent(k, a));
    wave[a] = w;
    if (w + 1 > nwaves) nwaves = w + 1;
  }
  Waves wv;
  wv.start.assign(static_cast<std::size_t>(nwaves) + 1, 0);
  for (int a = 1; a <= n; ++a) ++wv.start[wave[a] + 1];
  for (int w = 0; w < nwaves; ++w) wv.start[w + 1] += wv.start[w];
  wv.row.assign(static_cast<std::size_t>(n) + 1, 0);
  wv.place.assign(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> fill(wv.start.begin(), wv.start.end() - 1);
  for (int a = 1; a <= n; ++a) {
    const int i = ++fill[wave[a]];
    wv.row[i] = a;
    wv.place[a] = i;
  }
  return wv;
}

// What every equation sums over, built once from the tables and shared, read only, by the
// threads. The animals are held by their places in the round, so that a round reads each
// animal's own data, records included, in the order it is stored.
struct Equations {
  int nanim = 0, nherds = 0, nyears = 0, npe = 0;
  Waves waves;
  // The complete records cow by cow in the round's order, each cow's in table order: narrow
  // when they fit (`lowest` then holds each trait's lowest value), else wide.
  std::vector<NarrowRecord> narrow;
  std::vector<WideRecord> wide;
  WholeLanes lowest{};
  Lists by_herd;       // indices into records, each list in table order
  Lists by_herd_year;  // likewise, level (y - 1) x nherds + h
  // The records of the level at position j of levels_of's items: records[level_first[j] ..
  // level_first[j + 1] - 1] (the levels lie in the records in that order, one after another).
  std::vector<int> level_first;
  Lists levels_of;                      // the levels of the cow at place i, in increasing order
  std::vector<AnimalEquation> animals;  // by place, and one after the last
  std::vector<Kid> kids;                // each animal's in row order
};

// Which effect of a record is being solved for, and so left out of its adjusted value.
enum class Solving { kHerd, kHerdYear, kPermanent, kAnimal };

// The equations of the four traits, with their solutions in rows of their own; the complete
// records held as R.
template <class R>
class Solver {
 public:
  Solver(const Equations& eq, const std::vector<R>& records, const setup::Params& par,
         const herd::Database& db)
      : eq_(eq), records_(records) {
    solution_.assign(static_cast<std::size_t>(eq.nanim) + 1, Row{});
    // A cow's last permanent-environment level is the one her records read, beside her animal
    // row; her earlier ones (a cow met again after another cow) are kept aside.
    const Lists& levels = eq.levels_of;
    for (int i = 1; i <= eq.nanim; ++i)
      for (int j = levels.start[i]; j + 1 < levels.start[i + 1]; ++j) earlier_at_.push_back(j);
    earlier_.assign(earlier_at_.size(), Row{});
    animal_.assign(static_cast<std::size_t>(eq.nanim) + 1, AnimalRow{});
    level_.assign(static_cast<std::size_t>(eq.nyears) * eq.nherds + 1, Level{});
    for (int t = 0; t < setup::kTraits; ++t) {
      const int trait = t + 1;
      const bool none = par.vpc[trait][trait] == 0.0;
      permanent_kept_[t] = none ? 0 : -1;
      gamma_.v[t] = none ? 0.0 : par.vtc[trait][trait] / par.vpc[trait][trait];
      fixed_[0].v[t] = par.inbdep[trait];
      fixed_[1].v[t] = par.emk[1][trait];
      fixed_[2].v[t] = par.emk[2][trait];
    }
    alpha_ = residual_over_genetic(par);
    for (int i = 1; i <= eq.nanim; ++i) {
      const int a = eq.waves.row[i];
      AnimalRow& row = animal_[i];
      row.inbreeding = db.sim.get(a, herd::kDiagA) - 1.0;
      row.copies1 = setup::allele1_copies(db.dat.get(a, herd::kGene1));
      row.copies2 = setup::allele1_copies(db.dat.get(a, herd::kGene2));
    }
  }

  // One Gauss-Seidel round over all equations; returns the stopping measure: the largest of 0
  // and twice each animal's decrease in milk.
  double iterate() {
    herds(1, eq_.nherds);
    return animals(1, eq_.nanim);
  }

  // Herds first .. last, and each herd's herd-years while its records are at hand: a herd-year's
  // equation reads its own herd's solution but no other herd's or herd-year's, so this gives what
  // all herds followed by all herd-years (year by year) would. The first year's are held at 0.
  KALVO_ROUND_CLONES void herds(int first, int last) {
    const int nherds = eq_.nherds, nlevels = eq_.nyears * nherds;
    for (int h = first; h <= last; ++h) {
      const Row herd = mean<Solving::kHerd>(eq_.by_herd, h);
      for (int level = h; level <= nlevels; level += nherds) level_[level].herd.v = herd.v;
      for (int level = nherds + h; level <= nlevels; level += nherds)
        level_[level].herd_year.v = mean<Solving::kHerdYear>(eq_.by_herd_year, level).v;
    }
  }

  // The permanent-environment levels of the cow at place i; her last level is put beside her
  // solution, where her records read it (a cow met twice among the records reads her last
  // level). They read only the herd and herd-year solutions and her own animal solution, and
  // after the herds only her own animal equation reads them: so they are solved just before it,
  // while her records are at hand, as if all levels were solved between the herds and the
  // animals. Inlined like `animal`.
  [[gnu::always_inline]] void permanents(int i) {
    const Lists& levels = eq_.levels_of;
    for (int j = levels.start[i]; j < levels.start[i + 1]; ++j) {
      Row sum{};
      const int from = eq_.level_first[j], to = eq_.level_first[j + 1];
      for (int r = from; r < to; ++r) sum += adjusted<Solving::kPermanent>(records_[r]);
      const int n = to - from;
      Row level = sum / (static_cast<double>(n) + gamma_);
      level.v = std::bit_cast<Lanes>(std::bit_cast<BitLanes>(level.v) & permanent_kept_);
      if (j + 1 < levels.start[i + 1])
        earlier_[earlier_slot(j)].v = level.v;
      else
        animal_[i].permanent.v = level.v;
    }
  }

  // The animals at places first .. last, each after her permanent environments, of which none
  // reads another's solution unless it comes earlier in the round; returns the largest of 0 and
  // twice their decreases in milk.
  KALVO_ROUND_CLONES double animals(int first, int last) {
    double conv = 0.0;
    for (int i = first; i <= last; ++i) {
      permanents(i);
      animal(i, conv);
    }
    return conv;
  }

  // Puts the solutions into their rows of `sol`: animals, herds, herd-years and
  // permanent-environment levels.
  void store(herd::Database& db, const herd::SolutionRows& rows) const {
    const int nanim = eq_.nanim, nherds = eq_.nherds;
    auto put = [&](int row, const Row& value) {
      for (int t = 0; t < setup::kTraits; ++t) db.sol(row, setup::trait(t + 1)) = value[t];
    };
    for (int i = 1; i <= nanim; ++i) put(rows.animal(eq_.waves.row[i]), solution_[i]);
    for (int h = 1; h <= nherds; ++h) put(rows.herd(h), level_[h].herd);
    for (int y = 1; y <= eq_.nyears; ++y)
      for (int h = 1; h <= nherds; ++h)
        put(rows.herd_year(y, h), level_[(y - 1) * nherds + h].herd_year);
    const Lists& levels = eq_.levels_of;
    for (int i = 1; i <= nanim; ++i)
      for (int j = levels.start[i]; j < levels.start[i + 1]; ++j)
        put(rows.permanent(levels.items[j]),
            j + 1 < levels.start[i + 1] ? earlier_[earlier_slot(j)] : animal_[i].permanent);
  }

 private:
  // What an animal's records read of her besides her solution: her permanent environment and
  // her covariates.
  struct AnimalRow {
    Row permanent;
    double inbreeding;     // F
    std::int32_t copies1;  // copies of allele 1 of marker gene 1
    std::int32_t copies2;  // of marker gene 2
  };

  // The equation of the animal at place i: own records, parents, progeny. Raises `conv` to twice
  // her decrease in milk when that is larger. Inlined, so that it takes the instructions of the
  // round that calls it.
  [[gnu::always_inline]] void animal(int i, double& conv) {
    const AnimalEquation& e = eq_.animals[i];
    Row rhs{};
    for (int j = e.first_record; j < e.end_record; ++j)
      rhs += adjusted<Solving::kAnimal>(records_[j]);
    const Row wa = alpha_ * e.delta;
    Row lhs = static_cast<double>(e.end_record - e.first_record) + wa;
    if (e.sire > 0 || e.dam > 0)  // an unknown parent is row 0, whose solution stays 0
      rhs = rhs + wa * solution_[e.sire] / 2.0 + wa * solution_[e.dam] / 2.0;
    for (int j = e.first_kid, end = eq_.animals[i + 1].first_kid; j < end; ++j) {
      const Kid& kid = eq_.kids[j];
      const Row wk = alpha_ * kid.delta;
      rhs = rhs + wk * solution_[kid.kid] / 2.0 - wk * solution_[kid.mate] / 4.0;
      lhs = lhs + wk / 4.0;
    }
    const Row next = rhs / lhs;
    const double diff = 2 * (solution_[i][0] - next[0]);
    if (diff > conv) conv = diff;
    solution_[i].v = next.v;
  }

  // The mean adjusted value of the records of list j of `lists` (0 for an empty list): the
  // solution of a herd or herd-year equation. Inlined like `animal`.
  template <Solving E>
  [[gnu::always_inline]] Row mean(const Lists& lists, int j) const {
    Row sum{};
    const int first = lists.start[j], last = lists.start[j + 1];
    for (int i = first; i < last; ++i) sum += adjusted<E>(records_[lists.items[i]]);
    const int n = last - first;
    return n > 0 ? sum / static_cast<double>(n) : Row{};
  }

  // The record's trait values corrected for every effect except the one being solved for, in
  // the fixed order herd, herd-year, permanent environment, animal, then the three covariates.
  template <Solving E>
  Row adjusted(const R& r) const {
    Row v = values(r);
    const AnimalRow& cow = animal_[r.cow];
    const Level& level = level_[r.herd_year];
    if constexpr (E != Solving::kHerd) v -= level.herd;
    if constexpr (E != Solving::kHerdYear) v -= level.herd_year;
    if constexpr (E != Solving::kPermanent) v -= cow.permanent;
    if constexpr (E != Solving::kAnimal) v -= solution_[r.cow];
    v += fixed_[0] * cow.inbreeding;
    v -= fixed_[1] * static_cast<double>(cow.copies1);
    v -= fixed_[2] * static_cast<double>(cow.copies2);
    return v;
  }

  // A record's four values as doubles.
  Row values(const WideRecord& r) const {
    WholeLanes value;
    std::memcpy(&value, r.value, sizeof value);
    return {__builtin_convertvector(value, Lanes)};
  }
  Row values(const NarrowRecord& r) const {
    // Built lane by lane, which g++ widens with one instruction.
    const WholeLanes value =
        WholeLanes{r.value[0], r.value[1], r.value[2], r.value[3]} + eq_.lowest;
    return {__builtin_convertvector(value, Lanes)};
  }

  const Equations& eq_;
  const std::vector<R>& records_;
  std::vector<Row> solution_;  // of each animal by place; place 0: no animal, solution 0
  std::vector<AnimalRow> animal_;
  // The solutions a record reads by its herd-year: the herd's (the same in every year of the herd)
  // and the herd-year's, side by side.
  struct Level {
    Row herd, herd_year;
  };
  std::vector<Level> level_;  // by herd-year level
  // Levels other than their cow's last (few): their positions in levels_of's items, increasing,
  // and their solutions.
  std::vector<int> earlier_at_;
  std::vector<Row> earlier_;
  std::size_t earlier_slot(int j) const {
    return static_cast<std::size_t>(std::lower_bound(earlier_at_.begin(), earlier_at_.end(), j) -
                                    earlier_at_.begin());
  }
  Row alpha_;     // each trait's variance ratio, residual over genetic
  Row fixed_[3];  // the covariates' effects
  Row gamma_;
  // All bits of a trait's lane, or none where the permanent-environment variance is zero: those
  // solutions stay 0 (+0.0, every bit clear).
  BitLanes permanent_kept_;
};

// The passes of a round, as two threads share them: the herds, then each wave of animals (with
// their permanent environments), each cut into pieces of about equal work.
struct Shares {
  explicit Shares(const Equations& eq) : waves(eq.waves.start.size() - 1) {
    // Herds by the records their herd and herd-year equations read.
    herds.cut(1, eq.nherds, [&](int h) {
      long long n = eq.by_herd.start[h + 1] - eq.by_herd.start[h];
      for (int level = eq.nherds + h; level <= eq.nyears * eq.nherds; level += eq.nherds)
        n += eq.by_herd_year.start[level + 1] - eq.by_herd_year.start[level];
      return n;
    });
    // The animals of each wave by the levels, records and progeny they read.
    for (std::size_t w = 0; w < waves.size(); ++w)
      waves[w].cut(eq.waves.start[w] + 1, eq.waves.start[w + 1], [&](int i) {
        const AnimalEquation& e = eq.animals[i];
        return 4LL + 2LL * (eq.levels_of.start[i + 1] - eq.levels_of.start[i]) +
               2LL * (e.end_record - e.first_record) + eq.animals[i + 1].first_kid - e.first_kid;
      });
  }
  // Makes every piece available again, before a round.
  void renew() {
    herds.renew();
    for (Pieces& w : waves) w.renew();
  }

  Pieces herds;
  std::vector<Pieces> waves;
};

// A thread's part of a round: the pieces it takes from its end of each pass. The threads meet
// after each pass; returns the stopping measure of the animals it solved.
template <class S>
double solve_share(S& solver, Shares& sh, Meeting& meet, Pieces::End end) {
  sh.herds.take(end, [&](int first, int last) { solver.herds(first, last); });
  meet.arrive_and_wait();
  double conv = 0.0;
  for (std::size_t w = 0; w < sh.waves.size(); ++w) {
    if (w > 0) meet.arrive_and_wait();
    sh.waves[w].take(end, [&](int first, int last) {
      const double c = solver.animals(first, last);
      if (c > conv) conv = c;
    });
  }
  return conv;
}

// The stopping rule: twice milk's largest decrease at most 0.001 (single precision), and at least
// 11 iterations.
const double kStopAt = static_cast<double>(0.001f);
bool go_on(double milk_change, int count) {
  const double conv = count <= 10 ? 10.0 : milk_change;
  return conv > kStopAt;
}

void write_counter(std::ostream& console, int count) {
  console << common::FreeLine().add(count).str() << '\n';
}

// The whole round on this thread; returns the number of rounds.
template <class S>
int solve_on_one_thread(S& solver, std::ostream& console) {
  int count = 0;
  do {
    write_counter(console, ++count);
  } while (go_on(solver.iterate(), count));
  return count;
}

// Each round shared by this thread and a second one. The threads meet before each round (the
// second learns whether there is one) and after it (this one then has both parts' stopping
// measures).
template <class S>
int solve_on_two_threads(S& solver, const Equations& eq, std::ostream& console) {
  Shares sh(eq);
  Meeting meet;
  bool stop = false;
  double second_conv = 0.0;
  int count = 0;
  {
    std::jthread second([&] {
      for (;;) {
        meet.arrive_and_wait();  // this round decided
        if (stop) return;
        second_conv = solve_share(solver, sh, meet, Pieces::End::kBack);
        meet.arrive_and_wait();  // round done
      }
    });
    try {
      for (;;) {
        write_counter(console, ++count);
        sh.renew();
        meet.arrive_and_wait();
        double conv = solve_share(solver, sh, meet, Pieces::End::kFront);
        meet.arrive_and_wait();
        if (second_conv > conv) conv = second_conv;
        if (!go_on(conv, count)) break;
      }
    } catch (...) {  // the second thread waits for the next round: let it end before it is joined
      stop = true;
      meet.arrive_and_wait();
      throw;
    }
    stop = true;
    meet.arrive_and_wait();
  }
  return count;
}

// Solves, then puts the solutions into `sol` once the equations have given their memory back:
// every row 0, the covariates at their true effects, then the solved effects.
template <class S>
int solve_and_store(S&& solver, Equations& eq, const setup::Params& par, herd::Database& db,
                    const herd::SolutionRows& rows, bool two, std::ostream& console) {
  const int count =
      two ? solve_on_two_threads(solver, eq, console) : solve_on_one_thread(solver, console);
  std::vector<NarrowRecord>().swap(eq.narrow);
  std::vector<WideRecord>().swap(eq.wide);
  std::vector<AnimalEquation>().swap(eq.animals);
  std::vector<Kid>().swap(eq.kids);
  eq.by_herd = Lists{};
  eq.by_herd_year = Lists{};
  const int nsol = rows.count(eq.npe);
  db.sol.reserve_rows(nsol);
  db.sol.zero_rows(1, nsol);
  for (int t = 1; t <= setup::kTraits; ++t) {
    db.sol(rows.covariate(1), setup::trait(t)) = par.inbdep[t];
    db.sol(rows.covariate(2), setup::trait(t)) = par.emk[1][t];
    db.sol(rows.covariate(3), setup::trait(t)) = par.emk[2][t];
  }
  solver.store(db, rows);
  return count;
}

// ---- Building the equations, step by step ---------------------------------------------------
// `evaluate` builds the equations from the tables in named steps, each filling its part of
// `Equations` from what the steps before it left, then solves them and stores the solutions.

// What the steps pass on to each other while the equations are built; let go before the rounds.
struct Scaffold {
  // The rows of the complete records in table order, and the permanent-environment levels: each
  // change of cow among the complete records, in order; level p is complete records
  // level_start[p - 1] .. level_start[p] - 1.
  std::vector<int> complete_rows;
  std::vector<int> level_start{0};
  std::vector<int> level_cow;  // the place of level p's cow
  std::vector<int> moved;      // complete record i (in table order) goes to records[moved[i]]
  // Each complete record's herd and herd-year list (0: the first year, held at 0).
  std::vector<int> herd_of, herd_year_of;
  // Whether every trait's values span at most 65,535, and so fit narrow records.
  bool narrow = true;

  void release() {
    std::vector<int>().swap(complete_rows);
    std::vector<int>().swap(level_start);
    std::vector<int>().swap(moved);
    std::vector<int>().swap(level_cow);
    std::vector<int>().swap(herd_of);
    std::vector<int>().swap(herd_year_of);
  }
};

// The complete records and their permanent-environment levels.
void init_levels(Equations& eq, Scaffold& s, const herd::Database& db) {
  int prev = 0;
  for (int r = 1; r <= db.nrec; ++r) {
    if (db.rec.get(r, herd::kRecComplete) != 1) continue;
    const int c = db.rec.get(r, herd::kRecCow);
    if (c != prev) {
      if (!s.complete_rows.empty())
        s.level_start.push_back(static_cast<int>(s.complete_rows.size()));
      prev = c;
    }
    s.complete_rows.push_back(r);
  }
  if (!s.complete_rows.empty()) s.level_start.push_back(static_cast<int>(s.complete_rows.size()));
  eq.npe = static_cast<int>(s.level_start.size()) - 1;
}

// Each cow's level, in dat column 10 and for her records. A cow met again after another cow
// keeps the last level she was given, as a record walk that sets the column would leave it.
void init_cow_levels(Equations& eq, Scaffold& s, herd::Database& db) {
  const int npe = eq.npe;
  s.level_cow.assign(static_cast<std::size_t>(npe) + 1, 0);
  for (int p = 1; p <= npe; ++p) {
    const int first = s.complete_rows[s.level_start[p - 1]];
    const int c = db.rec.get(first, herd::kRecCow);
    if (c < 1 || c > eq.nanim)
      common::internal_error("the record table's row " + std::to_string(first) +
                             " names animal row " + std::to_string(c) +
                             ", which is not in the animal table");
    db.dat(c, herd::kPeLevel) = p;
    s.level_cow[p] = eq.waves.place[c];
  }
  eq.levels_of = group(eq.nanim, s.level_cow);
}

// Where each complete record goes: cow by cow in the round's order, each cow's in table order. A
// level's records stay together, in their order; the levels follow each other in the order of
// their cows' places.
void init_record_order(Equations& eq, Scaffold& s) {
  const int npe = eq.npe, nanim = eq.nanim;
  const std::size_t ncomplete = s.complete_rows.size();
  s.moved.resize(ncomplete);
  std::vector<int> fill(static_cast<std::size_t>(nanim) + 2, 0);
  for (int p = 1; p <= npe; ++p)
    fill[s.level_cow[p] + 1] += s.level_start[p] - s.level_start[p - 1];
  for (int i = 1; i <= nanim; ++i) fill[i + 1] += fill[i];
  for (int p = 1; p <= npe; ++p)
    for (int i = s.level_start[p - 1]; i < s.level_start[p]; ++i)
      s.moved[i] = fill[s.level_cow[p]]++;
  eq.level_first.assign(static_cast<std::size_t>(npe) + 1, static_cast<int>(ncomplete));
  for (int j = 0; j < npe; ++j)
    eq.level_first[j] = s.moved[s.level_start[eq.levels_of.items[j] - 1]];
}

// The complete records as the rounds read them, R being NarrowRecord or WideRecord, with each
// record's herd and herd-year list.
template <class R>
void fill_records(std::vector<R>& records, const Equations& eq, Scaffold& s,
                  const herd::Database& db) {
  const int nherds = eq.nherds, nyears = eq.nyears;
  records.resize(s.complete_rows.size());
  for (int p = 1; p <= eq.npe; ++p)
    for (int i = s.level_start[p - 1]; i < s.level_start[p]; ++i) {
      const int r = s.complete_rows[i];
      const int h = db.rec.get(r, herd::kRecHerd);
      const int y = db.rec.get(r, herd::kRecYear);
      if (h < 1 || h > nherds || y < 1 || y > nyears)
        common::internal_error("the record table's row " + std::to_string(r) + " names herd " +
                               std::to_string(h) + " in year " + std::to_string(y) +
                               ", outside this run's herds and years");
      R& x = records[s.moved[i]];
      x.cow = s.level_cow[p];
      x.herd_year = (y - 1) * nherds + h;
      for (int t = 0; t < setup::kTraits; ++t) {
        const std::int32_t v = db.rec.get(r, herd::rec_trait(t + 1));
        if constexpr (std::is_same_v<R, NarrowRecord>)
          x.value[t] = static_cast<std::uint16_t>(std::int64_t{v} - eq.lowest[t]);
        else
          x.value[t] = v;
      }
      s.herd_of[i] = h;
      s.herd_year_of[i] = y > 1 ? (y - 1) * nherds + h : 0;  // the first year is held at 0
    }
}

// The records, narrow when every trait's values span at most 65,535, and the records of each
// herd and of each herd-year in table order: a herd's cows came in year by year, so its records
// lie in a few runs of the table.
void init_records(Equations& eq, Scaffold& s, const herd::Database& db) {
  const std::size_t ncomplete = s.complete_rows.size();
  std::int64_t lowest[setup::kTraits] = {}, highest[setup::kTraits] = {};
  for (std::size_t i = 0; i < ncomplete; ++i)
    for (int t = 0; t < setup::kTraits; ++t) {
      const std::int64_t v = db.rec.get(s.complete_rows[i], herd::rec_trait(t + 1));
      lowest[t] = i == 0 ? v : std::min(lowest[t], v);
      highest[t] = i == 0 ? v : std::max(highest[t], v);
    }
  s.narrow = true;
  for (int t = 0; t < setup::kTraits; ++t) {
    s.narrow = s.narrow && highest[t] - lowest[t] <= 65'535;
    eq.lowest[t] = static_cast<std::int32_t>(lowest[t]);
  }
  s.herd_of.resize(ncomplete);
  s.herd_year_of.resize(ncomplete);
  if (s.narrow)
    fill_records(eq.narrow, eq, s, db);
  else
    fill_records(eq.wide, eq, s, db);
  eq.by_herd = group(eq.nherds, s.herd_of);
  eq.by_herd_year = group(eq.nyears * eq.nherds, s.herd_year_of);
  for (int& i : eq.by_herd.items) i = s.moved[i];
  for (int& i : eq.by_herd_year.items) i = s.moved[i];
}

// Each animal's complete records, by her place: the run of records with her row that a pointer
// walking the table in animal order meets; they are consecutive among her complete records, so
// they stay together.
void init_animal_records(Equations& eq, const Scaffold& s, const herd::Database& db) {
  const int nanim = eq.nanim, nrec = db.nrec;
  const std::size_t ncomplete = s.complete_rows.size();
  eq.animals.assign(static_cast<std::size_t>(nanim) + 2, AnimalEquation{});
  std::size_t next_complete = 0;  // complete records before the pointer
  int ptr = 1;
  for (int a = 1; a <= nanim; ++a) {
    const std::size_t first = next_complete;
    while (ptr <= nrec && db.rec.get(ptr, herd::kRecCow) == a) {
      if (next_complete < ncomplete && s.complete_rows[next_complete] == ptr) ++next_complete;
      ++ptr;
    }
    if (next_complete > first) {
      AnimalEquation& e = eq.animals[eq.waves.place[a]];
      e.first_record = s.moved[first];
      e.end_record = s.moved[first] + static_cast<int>(next_complete - first);
    }
  }
}

// Each animal's pedigree terms, by her place: her Mendelian-sampling weight, her parents, and her
// progeny with their other parents and weights, in the round's order (her covariates are read by
// the solver).
void init_pedigree_terms(Equations& eq, const Pedigree& pedigree, const herd::Database& db) {
  const int nanim = eq.nanim;
  const std::vector<int>& place = eq.waves.place;
  std::vector<double> delta(static_cast<std::size_t>(nanim) + 1, 0.0);
  for (int k = 1; k <= nanim; ++k) {
    const double l = db.sim.get(k, herd::kMendelFactor);
    delta[k] = 1.0 / (l * l);
  }
  eq.kids.reserve(static_cast<std::size_t>(pedigree.progeny_count()));
  for (int i = 1; i <= nanim; ++i) {
    const int a = eq.waves.row[i];
    AnimalEquation& e = eq.animals[i];
    e.sire = place[pedigree.sire(a)];
    e.dam = place[pedigree.dam(a)];
    e.delta = delta[a];
    e.first_kid = static_cast<int>(eq.kids.size());
    for (const int k : pedigree.progeny(a))
      eq.kids.push_back({place[k], place[pedigree.other_parent(k, a)], delta[k]});
  }
  eq.animals[static_cast<std::size_t>(nanim) + 1].first_kid = static_cast<int>(eq.kids.size());
}

// Whether the rounds are shared by two threads: when asked, or, automatically, for a large class
// on a machine with two cores. A small class's iteration takes less than a thread's wake-up
// costs.
bool on_two_threads(const setup::Context& ctx, std::size_t ncomplete) {
  constexpr std::size_t kTwoThreadsFrom = 20'000;  // complete records
  return ctx.threads == 2 || (ctx.threads == 0 && ncomplete >= kTwoThreadsFrom &&
                              std::thread::hardware_concurrency() >= 2);
}

}  // namespace

int evaluate(herd::Database& db, const setup::Context& ctx, std::ostream& console) {
  return evaluate(db, ctx, read_pedigree(db, db.nanim), console);
}

int evaluate(herd::Database& db, const setup::Context& ctx, Pedigree pedigree,
             std::ostream& console) {
  if (pedigree.size() != db.nanim)
    common::internal_error("the evaluation was given a pedigree of " +
                           std::to_string(pedigree.size()) + " rows for " +
                           std::to_string(db.nanim) + " animals");
  const herd::SolutionRows rows(db.nanim, ctx.par.nherds, ctx.iyear);
  Equations eq;
  eq.nanim = db.nanim;
  eq.nherds = ctx.par.nherds;
  eq.nyears = ctx.iyear + 1;  // herd-years y = 1 .. iyear + 1
  eq.waves = waves_of(pedigree);

  Scaffold s;
  init_levels(eq, s, db);
  db.sol.check_room(rows.count(eq.npe));  // the solution table is filled once the rounds are done
  init_cow_levels(eq, s, db);
  init_record_order(eq, s);
  init_records(eq, s, db);
  init_animal_records(eq, s, db);
  const std::size_t ncomplete = s.complete_rows.size();
  // The lists are built: their scaffolding goes before the iterations' memory is claimed.
  s.release();
  init_pedigree_terms(eq, pedigree, db);
  std::vector<int>().swap(eq.waves.place);
  pedigree = Pedigree();

  const bool two = on_two_threads(ctx, ncomplete);
  return s.narrow ? solve_and_store(Solver<NarrowRecord>(eq, eq.narrow, ctx.par, db), eq, ctx.par,
                                    db, rows, two, console)
                  : solve_and_store(Solver<WideRecord>(eq, eq.wide, ctx.par, db), eq, ctx.par, db,
                                    rows, two, console);
}

}  // namespace genetics
