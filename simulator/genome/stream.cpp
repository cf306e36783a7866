#include "simulator/genome/stream.h"

#include <cmath>

#include "simulator/genome/portable_math.h"

namespace genome {

namespace {

// splitmix64: the state advances by the golden-ratio increment and each output mixes it.
std::uint64_t splitmix64(std::uint64_t& x) {
  x += 0x9e3779b97f4a7c15u;
  std::uint64_t z = x;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// What sets the genome's stream apart from any other stream a later change might key from the
// same seed: "genome" in ASCII.
constexpr std::uint64_t kGenomeKey = 0x67656e6f6d65u;

}  // namespace

Stream Stream::for_run(double seed0, int iyear) {
  // PARAM.TXT's seed is a whole number above 0 (checked where it is read), below 2^53.
  const auto seed = static_cast<std::uint64_t>(seed0);
  std::uint64_t key = kGenomeKey;
  key = splitmix64(key) ^ seed;
  key = splitmix64(key) ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(iyear));
  return Stream(key);
}

Stream::Stream(std::uint64_t key) {
  for (std::uint64_t& w : s_) w = splitmix64(key);
}

Stream Stream::from_state(const std::array<std::uint64_t, 4>& state) {
  Stream s(0);
  s.s_ = state;
  return s;
}

std::uint32_t Stream::below(std::uint32_t n) {
  // Lemire's (2019) multiply-and-shift, with the rejection that makes every value equally likely.
  std::uint64_t m = (next() >> 32) * n;
  auto low = static_cast<std::uint32_t>(m);
  if (low < n) {
    const std::uint32_t threshold = (0u - n) % n;
    while (low < threshold) {
      m = (next() >> 32) * n;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::uint32_t>(m >> 32);
}

int Stream::poisson(double exp_minus_lambda) {
  int count = 0;
  double product = uniform();
  while (product > exp_minus_lambda) {
    ++count;
    product = product * uniform();
  }
  return count;
}

double Stream::normal() {
  for (;;) {
    const double u = 2.0 * uniform() - 1.0;
    const double v = 2.0 * uniform() - 1.0;
    const double s = u * u + v * v;
    if (s >= 1.0 || s == 0.0) continue;
    return u * std::sqrt(-2.0 * portable_log(s) / s);
  }
}

}  // namespace genome
