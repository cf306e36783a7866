// Test helpers: an integer reference of the generator, and states chosen so that the next
// uniform is a given fraction k / 2^31.
#pragma once

#include <cstdint>

namespace rnd_test {

inline constexpr std::uint64_t kTwo31 = std::uint64_t{1} << 31;

// The next state of a whole-number state, by exact integer arithmetic.
inline std::uint64_t next_state(std::uint64_t s) {
  return (16807 * s) % kTwo31;
}

// The state after `n` steps.
inline std::uint64_t advance(std::uint64_t s, int n) {
  for (int i = 0; i < n; ++i) s = next_state(s);
  return s;
}

// A state whose next state is `t`, so that the next uniform is exactly t / 2^31 (16807 is odd,
// so it has an inverse modulo 2^31).
inline double state_giving(std::uint64_t t) {
  std::uint64_t inv = 1;  // Newton iteration for the inverse of 16807 modulo 2^64
  for (int i = 0; i < 6; ++i) inv *= 2 - 16807 * inv;
  return static_cast<double>((t * inv) % kTwo31);
}

}  // namespace rnd_test
