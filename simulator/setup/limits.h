// The limits of a class: what PARAM.TXT may ask for, and what the herd database is sized for.
#pragma once

namespace setup {

inline constexpr int kMaxHerds = 500;
// Females per herd in the first run, and cows of one herd mated in a year (the cow index).
inline constexpr int kMaxCowsPerHerd = 100;

// A female of the base herd gets her age and productive life from pairs drawn until one is
// kept (a pair whose leaving class follows the age class at once is drawn again). PARAM.TXT is
// refused when a pair would be kept with a probability below kMinKeptLifeDraw; then a female
// needs more than kMaxLifeDraws pairs with a probability below 0.99^10000, about 10^-44, and
// the drawing stops there.
inline constexpr double kMinKeptLifeDraw = 0.01;
inline constexpr int kMaxLifeDraws = 10'000;

}  // namespace setup
