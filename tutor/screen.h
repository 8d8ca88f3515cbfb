// Display index and screen geometry, fixed once at start-up.
#pragma once
#include <cstdint>

class Driver {
 public:
  int16_t graph_driver = 0;  // 0 CGA, 1 EGA, 2 Hercules, 3 VGA
  void Init(int16_t old_driver);
};

struct ScrParaRow {
  int16_t _ScrWide, _ScrHigh, _CharWide, _CharHigh, _CharTop, _MaxCol, _MaxRaw;
};

class Screen {
 public:
  int16_t ScrWide, ScrHigh, CharWide, CharHigh, CharTop, MaxCol, MaxRaw;
  static const ScrParaRow ScrPara[4];
  void Init(int16_t driver);
};

extern Driver graph_driver;
extern Screen graph_screen;
