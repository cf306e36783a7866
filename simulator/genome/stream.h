// simulator/genome holds the genomes of a genomic class: the genome's own random stream, the map
// of chromosomes and loci, the historical population that gives the founders their linkage
// disequilibrium, the ancestry of every animal's two haplotypes, meiosis, and the true values
// that the QTL give. It may use simulator/setup, simulator/random and common/; the herd database
// and every phase above it stand on it.
//
// The genome's random stream. Every draw of a genome (the QTL's places and effects, the
// historical population, the founders' gametes and every crossover of a meiosis) comes from this
// stream, never from the run's own stream, so a genomic class and the classic class of the same
// seed draw everything else alike. The generator is xoshiro256** (Blackman and Vigna 2021),
// seeded through splitmix64 (Steele, Lea and Flood 2014) from the class's seed and the run
// number: integer arithmetic only, so it gives the same bits on every machine. Normal deviates
// come from Marsaglia and Bray's (1964) polar method, Poisson counts from the product of
// uniforms (Knuth 1969) and whole numbers below a bound from Lemire's (2019) multiplication, the
// first two over the logarithm and exponential of portable_math.h, which use
// the four basic operations of IEEE arithmetic alone and so do not depend on the C library's
// mathematical functions.
#pragma once

#include <array>
#include <cstdint>

namespace genome {

class Stream {
 public:
  // The stream of run `iyear` of the class with PARAM.TXT's seed `seed0` (a whole number).
  static Stream for_run(double seed0, int iyear);
  // A stream started from the four words of a splitmix64 sequence that starts at `key`.
  explicit Stream(std::uint64_t key);
  // A stream in the state `state` (not all zero), as the generator's reference gives it.
  static Stream from_state(const std::array<std::uint64_t, 4>& state);

  // The next 64 random bits.
  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // A uniform deviate in [0, 1) with 53 random bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // A whole number from 0 to n - 1, each equally likely (n >= 1).
  std::uint32_t below(std::uint32_t n);
  // A fair coin: 0 or 1.
  int coin() { return static_cast<int>(next() >> 63); }
  // A Poisson count with mean lambda, given e^-lambda (Knuth's product of uniforms).
  int poisson(double exp_minus_lambda);
  // A standard normal deviate (the polar method; the second deviate of a pair is not kept).
  double normal();

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> s_{};
};

}  // namespace genome
