// The limits of a class: what PARAM.TXT may ask for, and what the herd database is sized for.
#pragma once

namespace setup {

inline constexpr int kMaxHerds = 500;
// Females per herd in the first run, and cows of one herd mated in a year (the cow index).
inline constexpr int kMaxCowsPerHerd = 100;

}  // namespace setup
