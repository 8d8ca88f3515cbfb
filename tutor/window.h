// Framed window with an optional title bar; drawn once, nothing saved beneath.
#pragma once
#include <cstdint>

struct Wincolor {
  int16_t title, title_bk;
};

class Window {
 public:
  int16_t left, top, wide, high;
  char title[81];
  static const Wincolor color[4];

  void Init(int16_t x, int16_t y, int16_t w, int16_t h, const char* t);
  void Open();
  void Close();
  void Clear(int16_t mode, int16_t color);
  void Text(int16_t x, int16_t y, int16_t c, int16_t bc, const char* t);
};
