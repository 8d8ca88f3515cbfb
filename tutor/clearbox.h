#pragma once
#include <cstdint>

// Fills (x1,y1)-(x2,y2), corners included, with a fill pattern.
void ClearBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t mode, int16_t color);
// Puts the EGA/VGA map mask back on all planes after direct glyph drawing.
void ClearReg();
