// Font store and text renderer: every character on screen is drawn here,
// straight into display memory.
#pragma once
#include <cstdint>

class Hanzi {
 public:
  uint16_t pointx, pointy;
  uint8_t wd_color, bk_color;

  Hanzi();
  ~Hanzi();

  static uint8_t FontDot[18][128];
  static int16_t CharSize;
  static uint8_t* CharBuf[5];
  static int16_t XRHandle;

  void ReadFont();
  void ReadMatrix(uint8_t qu, uint8_t wei, uint8_t* matrix);

  void GotoXY(uint16_t x, uint16_t y);
  void SetColor(uint8_t c);
  void SetBkColor(uint8_t bc);
  void WriteChar(uint8_t ch);
  void WriteChar_BW(uint8_t ch);
  // printf-style: a text that is not a literal goes in as "%s", never as the format.
  void WriteString(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void PutString(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, const char* format, ...)
      __attribute__((format(printf, 6, 7)));

  void WriteEnglish(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, uint8_t ch);
  void _WriteEnglish(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, uint8_t ch);
  void WriteChinese(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, uint8_t ch1, uint8_t ch2);
  void _WriteChinese(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, uint8_t ch1, uint8_t ch2);
  void WriteEnglish_BW(uint16_t x, uint16_t y, uint8_t c, uint8_t ch);
  void _WriteEnglish_BW(uint16_t x, uint16_t y, uint8_t c, uint8_t ch);
  void WriteChinese_BW(uint16_t x, uint16_t y, uint8_t c, uint8_t ch1, uint8_t ch2);
  void _WriteChinese_BW(uint16_t x, uint16_t y, uint8_t c, uint8_t ch1, uint8_t ch2);
};

extern Hanzi hanzi;
