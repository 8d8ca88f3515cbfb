// Display index and screen geometry, fixed once at start-up.
#pragma once
#include <cstdint>

#include "platform/adapters.h"

class Driver {
 public:
  int16_t graph_driver = 0;  // 0 CGA, 1 EGA, 2 Hercules, 3 VGA
  void Init(int16_t old_driver);
  // The adapter of the index: its memory layout, size and driver number.
  const platform::Adapter& adapter() const { return platform::kAdapters[graph_driver]; }
  // EGA and VGA: sixteen colours in four planes behind the map mask.
  bool planar() const { return adapter().layout == platform::Layout::Planar; }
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

// The start-up of graphics: detects the adapter, enters its mode and fixes
// graph_driver and graph_screen from it. Runs again from scratch (tests).
void StartGraphics();
