// mkicon: draws the desktop icon from the tutor's own font, so that the icon
// shows a glyph exactly as the program draws it: one GB 2312 character of
// X-RESTA.dat, white on the blue of the tutor's screens, each font pixel a
// square of whole pixels; from 48 pixels up the glyph keeps a margin.
//
//   mkicon FONT CHAR SIZE OUT.png     CHAR in UTF-8, SIZE a multiple of 16
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gb2312.h"

namespace {

// Rows 16-87 of GB 2312 (the Chinese characters), 94 glyphs of 32 bytes a row.
constexpr long kRows16Offset = 27127;
constexpr uint8_t kInk[3] = {255, 255, 255}, kPaper[3] = {0, 0, 170};

int fail(const std::string& msg) {
  std::fprintf(stderr, "mkicon: %s\n", msg.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: mkicon FONT CHAR SIZE OUT.png\n"
                         "Draws CHAR (one GB 2312 Chinese character, UTF-8) from the tutor's\n"
                         "font FONT as a SIZE x SIZE icon; SIZE is a multiple of 16.\n");
    return 2;
  }
  std::string pair;
  const bool one = gb2312::from_utf8(argv[2], pair) && pair.size() == 2;
  const uint8_t gb[2] = {uint8_t(one ? pair[0] : 0), uint8_t(one ? pair[1] : 0)};
  if (gb[0] < 0xB0 || gb[0] > 0xF7 || gb[1] < 0xA1 || gb[1] > 0xFE)
    return fail(std::string("not one GB 2312 Chinese character: ") + argv[2]);
  char* end = nullptr;
  long size = std::strtol(argv[3], &end, 10);
  if (*end || size < 16 || size > 1024 || size % 16) return fail(std::string("bad size ") + argv[3]);

  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return fail(std::string("cannot open ") + argv[1]);
  uint8_t glyph[32];
  long at = kRows16Offset + 32L * ((gb[0] - 0xB0) * 94 + (gb[1] - 0xA1));
  bool read = std::fseek(f, at, SEEK_SET) == 0 && std::fread(glyph, 1, 32, f) == 32;
  std::fclose(f);
  if (!read) return fail(std::string(argv[1]) + " is too short for a font file");

  long scale = size <= 32 ? size / 16 : size * 7 / 8 / 16;
  long margin = (size - 16 * scale) / 2;
  std::vector<uint8_t> rgb(size_t(size) * size * 3);
  for (long y = 0; y < size; ++y)
    for (long x = 0; x < size; ++x) {
      long r = (y - margin) / scale, c = (x - margin) / scale;
      bool inside = y >= margin && x >= margin && r < 16 && c < 16;
      bool ink = inside && (glyph[2 * r + c / 8] & (0x80 >> (c % 8)));
      std::memcpy(&rgb[size_t(y * size + x) * 3], ink ? kInk : kPaper, 3);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = png_uint_32(size);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, argv[4], 0, rgb.data(), 0, nullptr))
    return fail(std::string("cannot write ") + argv[4]);
  return 0;
}
