#include "window.h"

#include <cstring>

#include "clearbox.h"
#include "hanzi.h"
#include "platform/bgi.h"
#include "screen.h"

const Wincolor Window::color[4] = {
    {1, 0},   // CGA
    {15, 1},  // EGA
    {1, 0},   // Hercules
    {15, 1},  // VGA
};

void Window::Init(int16_t x, int16_t y, int16_t w, int16_t h, const char* t) {
  left = x;
  top = y;
  wide = w;
  high = h;
  std::strncpy(title, t, sizeof title - 1);
  title[sizeof title - 1] = 0;
}

namespace {

// Column of a text centred over the client area.
uint16_t centred_column(const Window& w) {
  int n = int(std::strlen(w.title));
  return uint16_t((w.left + (w.wide - 8 * n) / 2) / 8 + 1);
}

}  // namespace

// Frame four pixels wide: black, grey, grey, black from the inside out.
void Window::Open() {
  ClearReg();
  bool titled = title[0] != 0;
  int frame_top = titled ? top - 20 : top - 1;
  int right = left + wide, bottom = top + high;
  bgi::setcolor(0);
  bgi::line(left, top - 1, right - 1, top - 1);
  bgi::rectangle(left - 1, frame_top, right, bottom);
  bgi::setcolor(7);
  for (int d = 1; d <= 2; ++d) bgi::rectangle(left - 1 - d, frame_top - d, right + d, bottom + d);
  bgi::setcolor(0);
  bgi::rectangle(left - 4, frame_top - 3, right + 3, bottom + 3);
  if (!titled) return;
  const Wincolor& c = color[graph_driver.graph_driver];
  ClearBox(left, int16_t(top - 19), int16_t(right - 1), int16_t(top - 2), 1, c.title_bk);
  hanzi.PutString(centred_column(*this), uint16_t(top - 19), uint8_t(c.title), uint8_t(c.title_bk), "%s", title);
}

void Window::Close() {
  ClearBox(left, int16_t(top - 19), int16_t(left + wide - 1), int16_t(top - 2), 1, 15);
  hanzi.PutString(centred_column(*this), uint16_t(top - 19), 0, 15, "%s", title);
}

void Window::Clear(int16_t mode, int16_t color) {
  ClearBox(left, top, int16_t(left + wide - 1), int16_t(top + high - 1), mode, color);
}

void Window::Text(int16_t x, int16_t y, int16_t c, int16_t bc, const char* t) {
  hanzi.PutString(uint16_t((left + x) / 8 + 1), uint16_t(top + y), uint8_t(c), uint8_t(bc), "%s", t);
}
