// The two options: character range of the single-character drill and the
// warning sound. Both live in memory for one run.
#pragma once
#include <cstdint>

struct Set_para {
  int16_t x, y, w, h;  // client area of the option window, pixels
};

class Set {
 public:
  static const Set_para para[4];
  // Each opens its window with a two-item pick list; Esc keeps the setting.
  static void Sound();
  static void Level();
};
