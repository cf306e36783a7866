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
// record table would. Each animal's coefficient, which the iterations do not change, is added up
// once.
//
// A trait's equations use only that trait's solutions, and only milk decides when to stop, so
// the traits can be solved apart: milk and fat on one thread, protein and SC on another, which
// starts each iteration only once milk's change has decided that there is one. Each
// thread keeps its traits' solutions side by side in rows of its own (no two threads write one
// cache line) and copies them into `sol` at the end. One thread can solve all four traits
// the same way. Either way every trait sees exactly the operations, in exactly the order, of its
// own single-trait iteration, so the solutions are the same to the bit.
#include "simulator/genetics/evaluation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/freeform.h"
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

// A complete record as the equations read it: the cow, the levels of her herd and herd-year,
// and the four trait values, which are whole numbers and convert to the same doubles where they
// are used. The cow's permanent environment and covariates are read from her animal row.
struct Record {
  int cow;
  int herd;       // 1..nherds
  int herd_year;  // (y - 1) x nherds + h
  std::int32_t value[setup::kTraits];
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

// One progeny of an animal: the kid, the kid's other parent (0 unknown), the kid's
// Mendelian-sampling weight 1 / L(k,k)^2.
struct Kid {
  int kid;
  int mate;
  double delta;
};

// What every equation sums over, built once from the tables and shared, read only, by the
// threads: the complete records in herd order and in table order, their lists, and the pedigree.
struct Equations {
  int nanim = 0, nherds = 0, nyears = 0, npe = 0;
  std::vector<Record> records;    // the complete records in table order
  Lists by_herd;                  // positions in records, each list in table order
  Lists by_herd_year;             // likewise, level (y - 1) x nherds + h
  std::vector<int> level_start;   // level p: records[level_start[p - 1] .. level_start[p] - 1]
  std::vector<int> level_cow;     // the cow of level p
  std::vector<int> animal_start;  // animal a: records[animal_start[a] .. animal_start[a + 1] - 1]
  const Pedigree* pedigree = nullptr;  // rows 1..nanim
  std::vector<double> delta;           // 1 / L(a,a)^2, each animal's Mendelian-sampling weight
  std::vector<Kid> kids;  // animal a's: kids[pedigree->progeny_start(a) ..], in row order
};

// Which effect of a record is being solved for, and so left out of its adjusted value.
enum class Solving { kHerd, kHerdYear, kPermanent, kAnimal };

// L traits of a record, a solution row or a sum side by side: each operation acts on the traits
// at once, trait by trait exactly as separate operations would (the compiler may use vector
// instructions; each lane is the same IEEE operation).
template <int L>
struct Lanes {
  double v[L];
  Lanes() = default;
  Lanes(double x) {  // NOLINT: a scalar stands for the same value in each trait
    for (int t = 0; t < L; ++t) v[t] = x;
  }
  double operator[](int t) const { return v[t]; }
};

// A scalar operand stands for the same value in each trait.
#define KALVO_LANE_OP(op)                                      \
  template <int L>                                             \
  inline Lanes<L> operator op(Lanes<L> a, const Lanes<L>& b) { \
    for (int t = 0; t < L; ++t) a.v[t] = a.v[t] op b.v[t];     \
    return a;                                                  \
  }                                                            \
  template <int L>                                             \
  inline Lanes<L> operator op(const Lanes<L>& a, double b) {   \
    return a op Lanes<L>(b);                                   \
  }                                                            \
  template <int L>                                             \
  inline Lanes<L> operator op(double a, const Lanes<L>& b) {   \
    return Lanes<L>(a) op b;                                   \
  }
KALVO_LANE_OP(+)
KALVO_LANE_OP(-)
KALVO_LANE_OP(*)
KALVO_LANE_OP(/)
#undef KALVO_LANE_OP

template <int L>
inline Lanes<L>& operator+=(Lanes<L>& a, const Lanes<L>& b) {
  return a = a + b;
}
template <int L>
inline Lanes<L>& operator-=(Lanes<L>& a, const Lanes<L>& b) {
  return a = a - b;
}

// The equations of L consecutive traits, first_trait .. first_trait + L - 1 (0 = milk), with
// their solutions in rows of their own.
template <int L>
class Solver {
 public:
  Solver(const Equations& eq, const setup::Params& par, const herd::Database& db, int first_trait)
      : eq_(eq), first_trait_(first_trait) {
    solution_.assign(static_cast<std::size_t>(eq.nanim) + 1, 0.0);
    animal_.assign(static_cast<std::size_t>(eq.nanim) + 1, AnimalRow{});
    herd_.assign(static_cast<std::size_t>(eq.nherds) + 1, 0.0);
    herd_year_.assign(static_cast<std::size_t>(eq.nyears) * eq.nherds + 1, 0.0);
    permanent_.assign(static_cast<std::size_t>(eq.npe) + 1, 0.0);
    for (int t = 0; t < L; ++t) {
      const int trait = first_trait + t + 1;
      alpha_.v[t] = par.vtc[trait][trait] / par.vg[trait][trait];
      no_permanent_[t] = par.vpc[trait][trait] == 0.0;
      gamma_.v[t] = no_permanent_[t] ? 0.0 : par.vtc[trait][trait] / par.vpc[trait][trait];
      fixed_[0].v[t] = par.inbdep[trait];
      fixed_[1].v[t] = par.emk[1][trait];
      fixed_[2].v[t] = par.emk[2][trait];
    }
    for (int a = 1; a <= eq.nanim; ++a) {
      AnimalRow& row = animal_[a];

      row.permanent = 0.0;

      row.inbreeding = db.sim.get(a, herd::kDiagA) - 1.0;
      row.copies1 = setup::allele1_copies(db.dat.get(a, herd::kGene1));
      row.copies2 = setup::allele1_copies(db.dat.get(a, herd::kGene2));
    }
    // Each animal's coefficient: her complete records, her own pedigree weight and a quarter of
    // each kid's, added in that order.
    diagonal_.assign(static_cast<std::size_t>(eq.nanim) + 1, 0.0);
    const Pedigree& ped = *eq.pedigree;
    for (int a = 1; a <= eq.nanim; ++a) {
      const int n = eq.animal_start[a + 1] - eq.animal_start[a];
      Lanes<L> lhs = static_cast<double>(n) + weight(a);
      for (const int k : ped.progeny(a)) lhs = lhs + weight(k) / 4.0;
      diagonal_[a] = lhs;
    }
  }

  // One Gauss-Seidel round over all equations of these traits; returns the stopping measure of
  // the first of them: the largest of 0 and twice each animal's decrease.
  KALVO_ROUND_CLONES double iterate() {
    const int nherds = eq_.nherds;

    // Herds, and each herd's herd-years while its records are at hand: a herd-year's equation
    // reads its own herd's solution but no other herd's or herd-year's, so this gives what all
    // herds followed by all herd-years (year by year) would. The first year's are held at 0.
    for (int h = 1; h <= nherds; ++h) {
      herd_[h] = mean<Solving::kHerd>(eq_.by_herd, h);
      for (int level = nherds + h; level <= eq_.nyears * nherds; level += nherds)
        herd_year_[level] = mean<Solving::kHerdYear>(eq_.by_herd_year, level);
    }

    // Permanent environments, each also beside its cow's solution, where her records read it
    // (a cow met twice among the records reads her last level, the last written).
    for (int p = 1; p <= eq_.npe; ++p) {
      Lanes<L> sum = 0.0;
      const int first = eq_.level_start[p - 1], last = eq_.level_start[p];
      for (int j = first; j < last; ++j) sum += adjusted<Solving::kPermanent>(eq_.records[j]);
      const int n = last - first;
      Lanes<L> level = sum / (Lanes<L>(static_cast<double>(n)) + gamma_);
      for (int t = 0; t < L; ++t)
        if (no_permanent_[t]) level.v[t] = 0.0;
      permanent_[p] = level;
      animal_[eq_.level_cow[p]].permanent = level;
    }

    // Animals: own records, parents, progeny.
    double conv = 0.0;
    const Pedigree& ped = *eq_.pedigree;
    for (int a = 1; a <= eq_.nanim; ++a) {
      Lanes<L> rhs = 0.0;
      const int first = eq_.animal_start[a], last = eq_.animal_start[a + 1];
      for (int j = first; j < last; ++j) rhs += adjusted<Solving::kAnimal>(eq_.records[j]);
      const Lanes<L> wa = weight(a);
      const int s = ped.sire(a), d = ped.dam(a);
      if (s > 0 || d > 0)  // an unknown parent is row 0, whose solution stays 0
        rhs = rhs + wa * solution_[s] / 2.0 + wa * solution_[d] / 2.0;
      for (int j = ped.progeny_start(a); j < ped.progeny_start(a + 1); ++j) {
        const Kid& kid = eq_.kids[j];
        const Lanes<L> wk = alpha_ * kid.delta;
        rhs = rhs + wk * solution_[kid.kid] / 2.0 - wk * solution_[kid.mate] / 4.0;
      }
      const Lanes<L> next = rhs / diagonal_[a];
      const double diff = 2 * (solution_[a][0] - next[0]);
      if (diff > conv) conv = diff;
      solution_[a] = next;
    }
    return conv;
  }

  // Puts these traits' solutions into `sol`: animals, herds, herd-years, permanent environments.
  void store(herd::Database& db, int pe_base) const {
    const int nanim = eq_.nanim, nherds = eq_.nherds;
    for (int t = 0; t < L; ++t) {
      const setup::Trait col = setup::trait(first_trait_ + t + 1);
      for (int a = 1; a <= nanim; ++a) db.sol(a, col) = solution_[a][t];
      for (int h = 1; h <= nherds; ++h) db.sol(nanim + h, col) = herd_[h][t];
      for (int level = 1; level <= eq_.nyears * nherds; ++level)
        db.sol(nanim + nherds + level, col) = herd_year_[level][t];
      for (int p = 1; p <= eq_.npe; ++p) db.sol(pe_base + p, col) = permanent_[p][t];
    }
  }

 private:
  // What an animal's records read of her besides her solution: her permanent environment and
  // her covariates.
  struct AnimalRow {
    Lanes<L> permanent;
    double inbreeding;     // F
    std::int32_t copies1;  // copies of allele 1 of marker gene 1
    std::int32_t copies2;  // of marker gene 2
  };
  // The mean adjusted value of the records of list j of `lists` (0 for an empty list): the
  // solution of a herd or herd-year equation. Inlined, so that it takes the instructions of the
  // round that calls it.
  template <Solving E>
  [[gnu::always_inline]] Lanes<L> mean(const Lists& lists, int j) const {
    Lanes<L> sum = 0.0;
    const int first = lists.start[j], last = lists.start[j + 1];
    for (int i = first; i < last; ++i) sum += adjusted<E>(eq_.records[lists.items[i]]);
    const int n = last - first;
    return n > 0 ? sum / Lanes<L>(static_cast<double>(n)) : Lanes<L>(0.0);
  }

  // An animal's pedigree weight alpha x 1 / L(a,a)^2, worked out where it is used: the same
  // product, so the same bits, as holding it, at a quarter of the memory traffic.
  Lanes<L> weight(int a) const { return alpha_ * eq_.delta[a]; }

  // The record's trait values corrected for every effect except the one being solved for, in
  // the fixed order herd, herd-year, permanent environment, animal, then the three covariates.
  template <Solving E>
  Lanes<L> adjusted(const Record& r) const {
    Lanes<L> v;
    for (int t = 0; t < L; ++t) v.v[t] = static_cast<double>(r.value[first_trait_ + t]);
    const AnimalRow& cow = animal_[r.cow];
    if constexpr (E != Solving::kHerd) v -= herd_[r.herd];
    if constexpr (E != Solving::kHerdYear) v -= herd_year_[r.herd_year];
    if constexpr (E != Solving::kPermanent) v -= cow.permanent;
    if constexpr (E != Solving::kAnimal) v -= solution_[r.cow];
    v += fixed_[0] * Lanes<L>(cow.inbreeding);
    v -= fixed_[1] * Lanes<L>(static_cast<double>(cow.copies1));
    v -= fixed_[2] * Lanes<L>(static_cast<double>(cow.copies2));
    return v;
  }

  const Equations& eq_;
  const int first_trait_;
  std::vector<Lanes<L>> solution_;  // of each animal; row 0: no animal, solution 0
  std::vector<AnimalRow> animal_;
  std::vector<Lanes<L>> herd_, herd_year_, permanent_;
  std::vector<Lanes<L>> diagonal_;
  Lanes<L> alpha_;     // each trait's variance ratio, residual over genetic
  Lanes<L> fixed_[3];  // the covariates' effects
  Lanes<L> gamma_;
  bool no_permanent_[L];  // a zero permanent-environment variance: those solutions stay 0
};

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

// All four traits on this thread.
int solve_on_one_thread(const Equations& eq, const setup::Params& par, herd::Database& db,
                        int pe_base, std::ostream& console) {
  Solver<setup::kTraits> all(eq, par, db, 0);
  int count = 0;
  do {
    write_counter(console, ++count);
  } while (go_on(all.iterate(), count));
  all.store(db, pe_base);
  return count;
}

// Milk and fat on this thread, protein and SC on a second. Milk decides after every iteration
// whether there is another, so the second thread may start iteration k + 1 only once milk has
// finished iteration k and gone on: a barrier that only the second thread waits at, so milk never
// waits for it until the end. `gate` holds the iterations the second thread may make, or minus
// their number once milk has stopped.
int solve_on_two_threads(const Equations& eq, const setup::Params& par, herd::Database& db,
                         int pe_base, std::ostream& console) {
  Solver<2> milk_fat(eq, par, db, 0);
  Solver<2> protein_scc(eq, par, db, 2);
  std::atomic<int> gate{1};
  int count = 0;
  {
    std::jthread second([&] {
      for (int done = 0;;) {
        int allowed = gate.load();
        while (allowed == done) {  // milk is still on iteration `done`
          gate.wait(allowed);
          allowed = gate.load();
        }
        if (allowed < 0 && done == -allowed) break;
        protein_scc.iterate();
        ++done;
      }
    });
    try {
      bool more = true;
      while (more) {
        write_counter(console, ++count);
        more = go_on(milk_fat.iterate(), count);
        gate.store(more ? count + 1 : -count);
        gate.notify_one();
      }
    } catch (...) {  // let the second thread end before it is joined
      const int allowed = gate.load();
      if (allowed > 0) gate.store(-allowed);
      gate.notify_one();
      throw;
    }
  }
  milk_fat.store(db, pe_base);
  protein_scc.store(db, pe_base);
  return count;
}

}  // namespace

int evaluate(herd::Database& db, const setup::Context& ctx, std::ostream& console) {
  return evaluate(db, ctx, read_pedigree(db, db.nanim), console);
}

int evaluate(herd::Database& db, const setup::Context& ctx, const Pedigree& pedigree,
             std::ostream& console) {
  if (pedigree.size() != db.nanim)
    common::stop("the evaluation was given a pedigree of " + std::to_string(pedigree.size()) +
                 " rows for " + std::to_string(db.nanim) + " animals");
  const setup::Params& par = ctx.par;
  const int nanim = db.nanim;
  const int nherds = par.nherds;
  const int nrec = db.nrec;
  const int nyears = ctx.iyear + 1;  // herd-years y = 1 .. iyear + 1
  const int nhy = (ctx.iyear + 2) * nherds;
  const int fixed_row = nanim + nhy;  // the covariates in rows fixed_row + 1 .. + 3
  const int pe_base = fixed_row + 3;  // level p in row pe_base + p

  Equations eq;
  eq.nanim = nanim;
  eq.nherds = nherds;
  eq.nyears = nyears;

  // Permanent-environment levels: each change of cow among the complete records, in order.
  std::vector<int> complete_rows;
  eq.level_start.push_back(0);
  {
    int prev = 0;
    for (int r = 1; r <= nrec; ++r) {
      if (db.rec.get(r, herd::kRecComplete) != 1) continue;
      const int c = db.rec.get(r, herd::kRecCow);
      if (c != prev) {
        if (!complete_rows.empty())
          eq.level_start.push_back(static_cast<int>(complete_rows.size()));
        prev = c;
      }
      complete_rows.push_back(r);
    }
    if (!complete_rows.empty()) eq.level_start.push_back(static_cast<int>(complete_rows.size()));
  }
  const int npe = static_cast<int>(eq.level_start.size()) - 1;
  eq.npe = npe;

  // Set-up: all solutions 0, the covariates at their true effects.
  const int nsol = pe_base + npe;
  db.sol.reserve_rows(nsol);
  db.sol.zero_rows(1, nsol);
  for (int t = 1; t <= setup::kTraits; ++t) {
    db.sol(fixed_row + 1, setup::trait(t)) = par.inbdep[t];
    db.sol(fixed_row + 2, setup::trait(t)) = par.emk[1][t];
    db.sol(fixed_row + 3, setup::trait(t)) = par.emk[2][t];
  }

  // Each cow's level, in dat column 10 and for her records. A cow met again after another cow
  // keeps the last level she was given, as a record walk that sets the column would leave it.
  eq.level_cow.push_back(0);
  for (int p = 1; p <= npe; ++p) {
    const int c = db.rec.get(complete_rows[eq.level_start[p - 1]], herd::kRecCow);
    if (c < 1 || c > nanim)
      common::stop("the record table's row " +
                   std::to_string(complete_rows[eq.level_start[p - 1]]) + " names animal row " +
                   std::to_string(c) + ", which is not in the animal table");
    db.dat(c, herd::kPeLevel) = p;
    eq.level_cow.push_back(c);
  }

  eq.records.resize(complete_rows.size());
  std::vector<int> herd_of(complete_rows.size()), herd_year_of(complete_rows.size());
  for (std::size_t i = 0; i < complete_rows.size(); ++i) {
    const int r = complete_rows[i];
    const int c = db.rec.get(r, herd::kRecCow);
    const int h = db.rec.get(r, herd::kRecHerd);
    const int y = db.rec.get(r, herd::kRecYear);
    if (h < 1 || h > nherds || y < 1 || y > nyears)
      common::stop("the record table's row " + std::to_string(r) + " names herd " +
                   std::to_string(h) + " in year " + std::to_string(y) +
                   ", outside this run's herds and years");
    Record& x = eq.records[i];
    x.cow = c;
    x.herd = h;
    x.herd_year = (y - 1) * nherds + h;

    for (int t = 0; t < setup::kTraits; ++t) x.value[t] = db.rec.get(r, herd::rec_trait(t + 1));
    herd_of[i] = h;
    herd_year_of[i] = y > 1 ? (y - 1) * nherds + h : 0;  // the first year is held at 0
  }
  // The records of each herd and of each herd-year, as positions in table order: a herd's
  // cows came in year by year, so its records lie in a few runs of the table, read forwards.
  eq.by_herd = group(nherds, herd_of);
  eq.by_herd_year = group(nyears * nherds, herd_year_of);

  // Each animal's complete records: the run of records with her row that a pointer walking the
  // table in animal order meets, as indices into the complete records.
  eq.animal_start.assign(static_cast<std::size_t>(nanim) + 2, 0);
  {
    std::size_t next_complete = 0;  // complete records before the pointer
    int ptr = 1;
    for (int a = 1; a <= nanim; ++a) {
      eq.animal_start[a] = static_cast<int>(next_complete);
      while (ptr <= nrec && db.rec.get(ptr, herd::kRecCow) == a) {
        if (next_complete < complete_rows.size() && complete_rows[next_complete] == ptr)
          ++next_complete;
        ++ptr;
      }
    }
    eq.animal_start[nanim + 1] = static_cast<int>(next_complete);
  }
  // The lists are built: their scaffolding goes before the iterations' memory is claimed.
  std::vector<int>().swap(complete_rows);
  std::vector<int>().swap(herd_of);
  std::vector<int>().swap(herd_year_of);

  // Each animal's Mendelian-sampling weight (her covariates are read by the solvers).
  const std::size_t rows = static_cast<std::size_t>(nanim) + 1;
  eq.delta.assign(rows, 0.0);
  for (int k = 1; k <= nanim; ++k) {
    const double l = db.sim.get(k, herd::kMendelFactor);
    eq.delta[k] = 1.0 / (l * l);
  }
  // Each animal's progeny with their other parents, shared by the solvers of every trait.
  eq.kids.resize(static_cast<std::size_t>(pedigree.progeny_count()));
  for (int a = 1, j = 0; a <= nanim; ++a)
    for (const int k : pedigree.progeny(a)) {
      const int mate = pedigree.sire(k) == a ? pedigree.dam(k) : pedigree.sire(k);
      eq.kids[j++] = {k, mate, eq.delta[k]};
    }
  eq.pedigree = &pedigree;

  // Automatic: two threads for a large class on a machine with two cores. A small class's
  // iteration takes less than a thread's wake-up costs.
  constexpr std::size_t kTwoThreadsFrom = 20'000;  // complete records
  const bool two = ctx.threads == 2 || (ctx.threads == 0 && eq.records.size() >= kTwoThreadsFrom &&
                                        std::thread::hardware_concurrency() >= 2);
  return two ? solve_on_two_threads(eq, par, db, pe_base, console)
             : solve_on_one_thread(eq, par, db, pe_base, console);
}

}  // namespace genetics
