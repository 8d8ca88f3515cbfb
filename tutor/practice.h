// The drills: element, single-character and phrase drill.
#pragma once
#include <cstdint>

class Prac_dz {
 public:
  // Characters of the drill: 0 GB 2312 level 1 only, 1 levels 1 and 2.
  static int16_t level;
};
