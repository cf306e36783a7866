// The exponential and the natural logarithm from the four basic operations of IEEE double
// arithmetic, with the scaling by powers of two (ldexp, frexp) that is exact. The C library's
// exp and log may give another last bit on another processor or with another instruction set;
// these give the same bits wherever the build keeps every operation as written (no fused
// multiply-add, no fast-math), which the genome's stream relies on. Accurate to a few units in
// the last place, which is all a random deviate needs.
#pragma once

namespace genome {

// e^x for x from -700 to 700.
double portable_exp(double x);

// ln x for x above 0 (finite).
double portable_log(double x);

}  // namespace genome
