// X-RESTA.dat: the font store built from the file, glyphs in memory or read
// from the file as they are drawn. A file shorter than the last glyph is
// refused by its size before anything is read (the damaged-files test).
#include <unistd.h>

#include "fuzz_env.h"
#include "hanzi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kFontEnd = 247863;
  if (size < kFontEnd) return 0;
  fuzz_env::put("X-RESTA.dat", data, size);
  fuzz_env::start("", size % 2 ? 1000 : -1);  // too little memory for the blocks, or plenty
  // The store is static: the blocks and the file of the store before go.
  for (uint8_t*& b : Hanzi::CharBuf) {
    delete[] b;
    b = nullptr;
  }
  if (Hanzi::XRHandle >= 0) close(Hanzi::XRHandle);
  Hanzi::XRHandle = -1;
  Hanzi h;
  int i = 0;
  for (int b1 = 0xA0; b1 <= 0xFF; b1++)
    for (int b2 = 0xA0 + b1 % 7; b2 <= 0xFF; b2 += 7, i++)
      h.WriteChinese(uint16_t(1 + i % 78), uint16_t(1 + i / 78 % 26), uint8_t(i % 16), uint8_t(i / 16 % 16), uint8_t(b1),
                     uint8_t(b2));
  for (int c = 0; c < 256; c++) h.WriteEnglish(uint16_t(1 + c % 80), 20, 15, 1, uint8_t(c));
  return 0;
}
