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
// record table would. The four traits' equations are solved side by side, each operation acting
// on the four traits at once, and each animal's coefficient, which the iterations do not change,
// is added up once.
#include "simulator/genetics/evaluation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/freeform.h"
#include "simulator/setup/traits.h"

namespace genetics {
namespace {

// A complete record as the equations read it: the rows of its herd, herd-year and permanent
// environment in `sol`, the cow's covariates and the four trait values. The allele counts are
// whole numbers and are kept as such, which keeps a record within 64 bytes; they convert to the
// same doubles where they are used.
struct Record {
  int cow;
  int herd_row;
  int year_row;
  int pe_row;
  double value[4];
  double inbreeding;     // F of the cow
  std::int32_t copies1;  // copies of allele 1 of marker gene 1
  std::int32_t copies2;  // of marker gene 2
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

// Which effect of a record is being solved for, and so left out of its adjusted value.
enum class Solving { kHerd, kHerdYear, kPermanent, kAnimal };

// The four traits of a record, a solution row or a sum side by side: each operation acts on the
// four traits at once, trait by trait exactly as four separate operations would (the compiler
// may use vector instructions; each lane is the same IEEE operation).
struct Traits {
  double v[4];
  Traits() = default;
  Traits(double x) : v{x, x, x, x} {}  // NOLINT: a scalar stands for the same value in each trait
  double operator[](int t) const { return v[t]; }
};

inline Traits load(const double* p) {
  Traits r;
  for (int t = 0; t < 4; ++t) r.v[t] = p[t];
  return r;
}
inline void store(const Traits& x, double* p) {
  for (int t = 0; t < 4; ++t) p[t] = x.v[t];
}
inline Traits operator+(Traits a, const Traits& b) {
  for (int t = 0; t < 4; ++t) a.v[t] = a.v[t] + b.v[t];
  return a;
}
inline Traits operator-(Traits a, const Traits& b) {
  for (int t = 0; t < 4; ++t) a.v[t] = a.v[t] - b.v[t];
  return a;
}
inline Traits operator*(Traits a, const Traits& b) {
  for (int t = 0; t < 4; ++t) a.v[t] = a.v[t] * b.v[t];
  return a;
}
inline Traits operator/(Traits a, const Traits& b) {
  for (int t = 0; t < 4; ++t) a.v[t] = a.v[t] / b.v[t];
  return a;
}
inline Traits& operator+=(Traits& a, const Traits& b) {
  return a = a + b;
}
inline Traits& operator-=(Traits& a, const Traits& b) {
  return a = a - b;
}

// The record's trait values corrected for every effect except the one being solved for, in
// the fixed order herd, herd-year, permanent environment, animal, then the three covariates
// (fixed[0..2]: their effects).
template <Solving E>
inline Traits adjusted(const Record& r, const double* sol, const Traits* fixed) {
  Traits v = load(r.value);
  if constexpr (E != Solving::kHerd) v -= load(&sol[4 * r.herd_row]);
  if constexpr (E != Solving::kHerdYear) v -= load(&sol[4 * r.year_row]);
  if constexpr (E != Solving::kPermanent) v -= load(&sol[4 * r.pe_row]);
  if constexpr (E != Solving::kAnimal) v -= load(&sol[4 * r.cow]);
  v += fixed[0] * r.inbreeding;
  v -= fixed[1] * static_cast<double>(r.copies1);
  v -= fixed[2] * static_cast<double>(r.copies2);
  return v;
}

// One progeny of an animal, with the kid's pedigree weights kept beside it.
struct Progeny {
  int kid;
  int mate;          // the kid's other parent (0 unknown)
  double weight[4];  // alpha(t) / L(kid,kid)^2
};

}  // namespace

int evaluate(herd::Database& db, const setup::Context& ctx, std::ostream& console) {
  const setup::Params& par = ctx.par;
  const int nanim = db.nanim;
  const int nherds = par.nherds;
  const int nrec = db.nrec;
  const int nyears = ctx.iyear + 1;  // herd-years y = 1 .. iyear + 1
  const int nhy = (ctx.iyear + 2) * nherds;
  const int fixed_row = nanim + nhy;  // the covariates in rows fixed_row + 1 .. + 3
  const int pe_base = fixed_row + 3;  // level p in row pe_base + p

  // Permanent-environment levels: each change of cow among the complete records, in order.
  std::vector<int> complete_rows;
  std::vector<int> level_start{0};  // level p: complete records level_start[p - 1] .. [p] - 1
  {
    int prev = 0;
    for (int r = 1; r <= nrec; ++r) {
      if (db.rec.get(r, herd::kRecComplete) != 1) continue;
      const int c = db.rec.get(r, herd::kRecCow);
      if (c != prev) {
        if (!complete_rows.empty()) level_start.push_back(static_cast<int>(complete_rows.size()));
        prev = c;
      }
      complete_rows.push_back(r);
    }
    if (!complete_rows.empty()) level_start.push_back(static_cast<int>(complete_rows.size()));
  }
  const int npe = static_cast<int>(level_start.size()) - 1;

  // Set-up: all solutions 0, the covariates at their true effects.
  const int nsol = pe_base + npe;
  db.sol.reserve_rows(nsol);
  db.sol.zero_rows(1, nsol);
  for (int t = 1; t <= 4; ++t) {
    db.sol(fixed_row + 1, t) = par.inbdep[t];
    db.sol(fixed_row + 2, t) = par.emk[1][t];
    db.sol(fixed_row + 3, t) = par.emk[2][t];
  }

  // Each cow's level, in dat column 10 and for her records. A cow met again after another cow
  // keeps the last level she was given, as a record walk that sets the column would leave it.
  std::vector<int> cow_level(static_cast<std::size_t>(nanim) + 1, 0);
  for (int p = 1; p <= npe; ++p) {
    const int c = db.rec.get(complete_rows[level_start[p - 1]], herd::kRecCow);
    if (c < 1 || c > nanim)
      common::stop("the record table's row " + std::to_string(complete_rows[level_start[p - 1]]) +
                   " names animal row " + std::to_string(c) + ", which is not in the animal table");
    cow_level[c] = p;
    db.dat(c, herd::kPeLevel) = p;
  }

  std::vector<Record> recs(complete_rows.size());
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
    Record& x = recs[i];
    x.cow = c;
    x.herd_row = nanim + h;
    x.year_row = nanim + nherds + (y - 1) * nherds + h;
    x.pe_row = pe_base + cow_level[c];
    x.inbreeding = db.sim.get(c, herd::kDiagA) - 1.0;
    x.copies1 = setup::allele1_copies(db.dat.get(c, herd::kGene1));
    x.copies2 = setup::allele1_copies(db.dat.get(c, herd::kGene2));
    for (int t = 0; t < 4; ++t) x.value[t] = db.rec.get(r, herd::kRecMilk + t);
    herd_of[i] = h;
    herd_year_of[i] = y > 1 ? (y - 1) * nherds + h : 0;  // the first year is held at 0
  }
  // The records of each herd, copied in herd order so that an iteration reads each herd's
  // straight through; each herd-year's as positions among its herd's (in the same order).
  const Lists by_herd = group(nherds, herd_of);
  std::vector<Record> herd_records(by_herd.items.size());
  std::vector<int> herd_year_in_herd_order(by_herd.items.size());
  for (std::size_t k = 0; k < by_herd.items.size(); ++k) {
    herd_records[k] = recs[by_herd.items[k]];
    herd_year_in_herd_order[k] = herd_year_of[by_herd.items[k]];
  }
  const Lists by_herd_year = group(nyears * nherds, herd_year_in_herd_order);

  // Each animal's complete records: the run of records with her row that a pointer walking the
  // table in animal order meets, as indices into the complete records.
  std::vector<int> animal_start(static_cast<std::size_t>(nanim) + 2, 0);
  {
    std::size_t next_complete = 0;  // complete records before the pointer
    int ptr = 1;
    for (int a = 1; a <= nanim; ++a) {
      animal_start[a] = static_cast<int>(next_complete);
      while (ptr <= nrec && db.rec.get(ptr, herd::kRecCow) == a) {
        if (next_complete < complete_rows.size() && complete_rows[next_complete] == ptr)
          ++next_complete;
        ++ptr;
      }
    }
    animal_start[nanim + 1] = static_cast<int>(next_complete);
  }

  double alpha[4], gamma[4];
  bool no_permanent[4];  // a zero permanent-environment variance: those solutions stay 0
  for (int t = 0; t < 4; ++t) {
    alpha[t] = par.vtc[t + 1][t + 1] / par.vg[t + 1][t + 1];
    no_permanent[t] = par.vpc[t + 1][t + 1] == 0.0;
    gamma[t] = no_permanent[t] ? 0.0 : par.vtc[t + 1][t + 1] / par.vpc[t + 1][t + 1];
  }
  // Pedigree weights alpha x 1/L(i,i)^2, each animal's Mendelian-sampling weight.
  std::vector<double> weight(4 * (static_cast<std::size_t>(nanim) + 1), 0.0);
  for (int a = 1; a <= nanim; ++a) {
    const double l = db.sim.get(a, herd::kMendelFactor);
    const double delta = 1.0 / (l * l);
    for (int t = 0; t < 4; ++t) weight[4 * a + t] = alpha[t] * delta;
  }

  // Parents, and the progeny of each animal in increasing row order.
  std::vector<int> sire_of(static_cast<std::size_t>(nanim) + 1, 0), dam_of(sire_of);
  std::vector<int> kid_start(static_cast<std::size_t>(nanim) + 2, 0);
  std::vector<Progeny> kids;
  {
    for (int k = 1; k <= nanim; ++k) {
      const int s = db.dat.get(k, herd::kSire);
      const int d = db.dat.get(k, herd::kDam);
      if (s < 0 || s >= k || d < 0 || d >= k)
        common::stop("the animal table lists a parent of animal row " + std::to_string(k) +
                     " that does not lie in an earlier row");
      sire_of[k] = s;
      dam_of[k] = d;
      if (s > 0) ++kid_start[s + 1];
      if (d > 0 && d != s) ++kid_start[d + 1];
    }
    for (int a = 1; a <= nanim; ++a) kid_start[a + 1] += kid_start[a];
    kids.resize(static_cast<std::size_t>(kid_start[nanim + 1]));
    std::vector<int> fill(kid_start.begin(), kid_start.end() - 1);
    for (int k = 1; k <= nanim; ++k) {
      const int s = sire_of[k], d = dam_of[k];
      const double* w = &weight[4 * static_cast<std::size_t>(k)];
      if (s > 0) kids[fill[s]++] = {k, d, {w[0], w[1], w[2], w[3]}};
      if (d > 0 && d != s) kids[fill[d]++] = {k, s, {w[0], w[1], w[2], w[3]}};
    }
  }

  // Each animal's coefficient: her complete records, her own pedigree weight and a quarter of
  // each kid's, added in that order.
  std::vector<double> diagonal(4 * (static_cast<std::size_t>(nanim) + 1), 0.0);
  for (int a = 1; a <= nanim; ++a) {
    const int n = animal_start[a + 1] - animal_start[a];
    double* lhs = &diagonal[4 * a];
    for (int t = 0; t < 4; ++t) lhs[t] = n + weight[4 * a + t];
    for (int j = kid_start[a]; j < kid_start[a + 1]; ++j)
      for (int t = 0; t < 4; ++t) lhs[t] = lhs[t] + kids[j].weight[t] / 4;
  }
  double* sol = db.sol.row(0);  // sol(r, t) = sol[4 r + t - 1]; no row is added from here on
  Traits fixed[3];              // the covariates' effects
  for (int j = 0; j < 3; ++j) fixed[j] = load(&sol[4 * (fixed_row + 1 + j)]);
  const Traits gamma4 = load(gamma);
  const Traits zero = 0.0;

  const double stop_at = static_cast<double>(0.001f);
  double conv = 10.0;
  int count = 0;
  while (conv > stop_at) {
    conv = 0.0;
    ++count;
    console << common::FreeLine().add(count).str() << '\n';

    // Herds.
    for (int h = 1; h <= nherds; ++h) {
      Traits sum = 0.0;
      const int first = by_herd.start[h], last = by_herd.start[h + 1];
      for (int j = first; j < last; ++j)
        sum += adjusted<Solving::kHerd>(herd_records[j], sol, fixed);
      const int n = last - first;
      store(n > 0 ? sum / static_cast<double>(n) : zero, &sol[4 * (nanim + h)]);
    }

    // Herd-years; the first year's are held at 0.
    for (int level = 1; level <= nyears * nherds; ++level) {
      double* out = &sol[4 * (nanim + nherds + level)];
      if (level <= nherds) {
        store(zero, out);
        continue;
      }
      Traits sum = 0.0;
      const int first = by_herd_year.start[level], last = by_herd_year.start[level + 1];
      for (int j = first; j < last; ++j)
        sum += adjusted<Solving::kHerdYear>(herd_records[by_herd_year.items[j]], sol, fixed);
      const int n = last - first;
      store(n > 0 ? sum / static_cast<double>(n) : zero, out);
    }

    // Permanent environments.
    for (int p = 1; p <= npe; ++p) {
      Traits sum = 0.0;
      const int first = level_start[p - 1], last = level_start[p];
      for (int j = first; j < last; ++j) sum += adjusted<Solving::kPermanent>(recs[j], sol, fixed);
      const int n = last - first;
      Traits level = sum / (static_cast<double>(n) + gamma4);
      for (int t = 0; t < 4; ++t)
        if (no_permanent[t]) level.v[t] = 0.0;
      store(level, &sol[4 * (pe_base + p)]);
    }

    // Animals: own records, parents, progeny.
    for (int a = 1; a <= nanim; ++a) {
      Traits rhs = 0.0;
      const int first = animal_start[a], last = animal_start[a + 1];
      for (int j = first; j < last; ++j) rhs += adjusted<Solving::kAnimal>(recs[j], sol, fixed);
      const Traits wa = load(&weight[4 * a]);
      const int s = sire_of[a], d = dam_of[a];
      if (s > 0 || d > 0) {  // an unknown parent is read as row 0, whose solution is 0
        const Traits sol_s = s > 0 ? load(&sol[4 * s]) : zero;
        const Traits sol_d = d > 0 ? load(&sol[4 * d]) : zero;
        rhs = rhs + wa * sol_s / 2 + wa * sol_d / 2;
      }
      for (int j = kid_start[a]; j < kid_start[a + 1]; ++j) {
        const Progeny& kid = kids[j];
        const Traits wk = load(kid.weight);
        const Traits sol_m = kid.mate > 0 ? load(&sol[4 * kid.mate]) : zero;
        rhs = rhs + wk * load(&sol[4 * kid.kid]) / 2 - wk * sol_m / 4;
      }
      const Traits next = rhs / load(&diagonal[4 * a]);
      const double diff = 2 * (sol[4 * a] - next[0]);
      if (diff > conv) conv = diff;
      store(next, &sol[4 * a]);
    }

    if (count <= 10) conv = 10.0;  // at least 11 iterations
  }
  return count;
}

}  // namespace genetics
