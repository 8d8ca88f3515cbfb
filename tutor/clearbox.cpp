#include "clearbox.h"

#include "platform/bgi.h"
#include "platform/dos.h"
#include "screen.h"

void ClearBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t mode, int16_t color) {
  ClearReg();
  bgi::setfillstyle(mode, color);
  bgi::bar(x1, y1, x2, y2);
}

// The colour glyph routines leave the map mask on a single plane; the
// graphics library needs all four.
void ClearReg() {
  if (graph_driver.planar()) dos::set_map_mask(15);
}
