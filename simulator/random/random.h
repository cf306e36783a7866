// simulator/random holds the run's random stream and its kernels. The simulator's bottom layer: it
// may use common/ and nothing else of the project.
//
// The single random stream of a run and the small stochastic routines built on it.
// Every routine takes the stream state `seed` by reference and advances it in place; the
// number and order of uniforms each one draws is part of a run's result.
#pragma once

#include "simulator/random/vec.h"

namespace rnd {

// Multiplicative congruential generator: seed = (16807 x seed) mod 2^31, u = seed / 2^31.
double unif(double& seed);

// Box-Muller, cosine form, with the single-precision constant 6.2832: two uniforms, one deviate.
double normal(double& seed);

// The deviate `normal` forms from its two uniforms u1 and u2 (no draw).
double box_muller(double u1, double u2);

// Cholesky factor L of the leading n x n block of V (lower triangle of V read, V = L L').
// A zero variance gives a zero column instead of a division by zero.
void choles(const Mat4& v, int n, Mat4& l);

// One four-trait normal vector with covariance V: choles, then four normals (eight uniforms).
Vec4 mvn(const Mat4& v, double& seed);

// The oldest age class `surv` draws for a female of the base herd.
inline constexpr int kOldestClass = 12;
// The last leaving class `surv1` gives. The run parameters are refused (setup/params.cpp) when
// the survival curve has not fallen below the smallest uniform of the stream, 2^-31, times its
// value at kOldestClass by this class, so that for accepted parameters the loop ends on its own
// before it; the bound only makes the loop finite whatever it is given.
inline constexpr int kLastLeavingClass = 100'000;
// The smallest uniform `unif` gives from a whole-number state.
inline constexpr double kSmallestUniform = 1.0 / 2147483648.0;

// Survival curve S(i) = exp(-(wlam * i * 365)^wrho).
double survival(double wrho, double wlam, int i);

// Age class r and leaving class s of a female of a herd in equilibrium (two uniforms).
void surv(double wrho, double wlam, int& r, int& s, double& seed);

// Leaving class s >= r given the current class r (one uniform).
void surv1(double wrho, double wlam, int r, int& s, double& seed);

// Sex (1 male, 2 female) and survival (1 alive, 0 died) of a newborn calf (two uniforms).
void calf(double cmort, double& seed, int& sex, int& alive);

// Offspring genotype code from the sire's and the dam's codes (zero or one uniform).
int marker(int gs, int gd, double& seed);

// The two alleles a1 <= a2 of a genotype code (no draw).
void marker2(int g, int& a1, int& a2);

}  // namespace rnd
