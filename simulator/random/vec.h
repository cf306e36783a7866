// Four-trait vectors and 4 x 4 matrices, indexed 1..4 (milk, fat %, protein %, SC) like the
// tables; index 0 is unused.
#pragma once

#include <array>

namespace rnd {

using Vec4 = std::array<double, 5>;
using Mat4 = std::array<std::array<double, 5>, 5>;

}  // namespace rnd
