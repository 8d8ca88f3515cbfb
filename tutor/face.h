// Title screen.
#pragma once
#include <cstdint>

struct FaceLocate {
  uint16_t x0, y0, wi, hi;  // client area of the window, pixels
  uint16_t color1, color2;  // first line, other lines
};

extern const FaceLocate face_locate[4];

// Draws the title screen and waits for one key.
void face();
