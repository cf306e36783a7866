// The run parameters of PARAM.TXT: what an instructor sets up for a class.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "simulator/random/vec.h"

namespace setup {

struct Params {
  std::string course;  // 20 characters
  std::string campus;  // 20 characters
  int acyear = 0;
  double seed0 = 0;
  int iyear = 0;               // run counter as PARAM.TXT gives it
  std::array<int, 9> line6{};  // the eight one-character fields of line 6, [1..8]
  // The month and day of line 6 (MM/DD/YY): the day of the year each run simulates up to.
  int month() const { return 10 * line6[1] + line6[2]; }
  int day() const { return 10 * line6[4] + line6[5]; }
  rnd::Vec4 bmean{};  // traits 2-4 in hundredths after reading
  rnd::Mat4 vg{}, vpc{}, vph{}, vth{}, vtc{};
  rnd::Vec4 inbdep{};
  int nherds = 0;
  int nsire0 = 0, ndpro = 0;
  int ncowh = 0, nheifh = 0;
  double cr1 = 0, cr2 = 0, cr3 = 0;
  double cmort = 0;
  double wlam = 0, wrho = 0;
  double fkcn = 0, fblg = 0;
  std::array<rnd::Vec4, 3> emk{};  // emk[m][t], m = 1, 2
  std::vector<std::string> hname;  // hname[h], h = 1..nherds; [0] unused
  // Derived.
  double seed = 0;  // seed0 + iyear
  double h2milk = 0, repmilk = 0;
};

// Reads PARAM.TXT from `path`, applies the nheifh cap and the unit scaling, derives seed, h2milk
// and repmilk, and checks the values a run cannot work with (Stop naming PARAM.TXT).
// With `finished_class`, a run counter one past the calendar's last year is accepted too: the
// class has run its last year, and its history can still be read.
Params read_params(const std::string& path, bool finished_class = false);

// The text of the rewritten PARAM.TXT, CR LF line ends, with `next_iyear` on line 5 and the
// date digits of this run (M1 M2 D1 D2 Y1 Y2) on line 6.
std::string params_text(const Params& p, int next_iyear, const std::array<int, 6>& digits);

}  // namespace setup
