// mkfont: builds the tutor's dot-matrix font file "X-RESTA.dat" from the
// glyphs of GNU Unifont (a .hex file, plain or gzip-compressed).
//
//   mkfont UNIFONT.hex[.gz] OUTPUT
//
// Layout of the output (byte offsets):
//        0     55  identifying header (not read by the tutor)
//       55  27072  GB 2312 rows 1-9, 94 glyphs of 16x16 (32 bytes) a row
//    27127 216576  GB 2312 rows 16-87, same form
//   243703     64  second header (not read by glyph lookups)
//   243767   4096  256 glyphs of 8x16 (16 bytes) for bytes 0-255, code page 437
//
// The glyphs are GNU Unifont's, but for the four curly quotes (below).
// Licence of the glyph data, as the Debian package states it:
// GPL-2.0-or-later (upstream adds a font embedding exception and, from
// version 13, also offers the SIL OFL-1.1).
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "gb2312.h"

namespace {

constexpr long kRows1Offset = 55;
constexpr long kRows16Offset = 27127;
constexpr long kHeader2Offset = 243703;
constexpr long kHalfOffset = 243767;
constexpr long kFileSize = kHalfOffset + 256 * 16;
constexpr long kHexLimit = 64L << 20;  // uncompressed; Unifont's plane 0 is under 4 MB
const char kVersion[] = "1.0";

using Glyphs = std::unordered_map<uint32_t, std::vector<uint8_t>>;

// Code page 437 as the PC shows it: graphics for 1-31 and 127, the upper half.
const uint16_t kCp437Low[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

uint32_t cp437_to_unicode(int b) {
  if (b < 32) return kCp437Low[b];
  if (b == 127) return 0x2302;
  if (b < 128) return uint32_t(b);
  return kCp437High[b - 128];
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Lines "XXXX:HEX": a code point of 4 to 6 hex digits (at most 10FFFF),
// then exactly 32 hex digits for an 8x16 glyph or 64 for 16x16, and nothing
// else; a line of any other form is refused, so is a file of no glyphs.
bool read_hex(const char* path, Glyphs& out, std::string& error) {
  auto cannot_read = [&](const std::string& why) {
    error = std::string("cannot read ") + path + ": " + why;
    return false;
  };
  gzFile f = gzopen(path, "rb");
  if (!f) return cannot_read(std::strerror(errno));
  char buf[512];
  int line = 0;
  while (gzgets(f, buf, sizeof buf)) {
    if (gztell(f) > kHexLimit) {
      gzclose(f);
      return cannot_read("larger than " + std::to_string(kHexLimit) + " bytes");
    }
    ++line;
    size_t len = std::strlen(buf);
    const bool whole = len > 0 && buf[len - 1] == '\n';   // else the last line, or one too long
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = 0;
    if (len == 0 && whole) continue;  // an empty line
    const char* colon = std::strchr(buf, ':');
    const size_t digits = colon ? size_t(colon - buf) : 0, data = colon ? len - digits - 1 : 0;
    uint32_t cp = 0;
    bool ok = (whole || gzeof(f)) && digits >= 4 && digits <= 6 && (data == 32 || data == 64);
    for (size_t i = 0; ok && i < digits; ++i) {
      ok = hex_digit(buf[i]) >= 0;
      cp = cp * 16 + uint32_t(hex_digit(buf[i]));
    }
    std::vector<uint8_t> bits;
    for (const char* p = ok ? colon + 1 : buf; ok && *p; p += 2) {
      ok = hex_digit(p[0]) >= 0 && hex_digit(p[1]) >= 0;
      bits.push_back(uint8_t(hex_digit(p[0]) * 16 + hex_digit(p[1])));
    }
    if (!ok || cp > 0x10FFFF) {
      gzclose(f);
      error = std::string(path) + ":" + std::to_string(line) + ": not a Unifont .hex line";
      return false;
    }
    out[cp] = std::move(bits);
  }
  int status = Z_OK;
  const char* why = gzerror(f, &status);
  std::string reason = status == Z_ERRNO ? std::strerror(errno) : why;
  gzclose(f);
  if (status != Z_OK) return cannot_read(reason);
  if (out.empty()) {
    error = std::string(path) + ": no glyphs";
    return false;
  }
  return true;
}

// 16x16 cell: a wide glyph as it is, a narrow one with every pixel doubled
// horizontally so that box-drawing strokes still meet the next cell.
void full_width(const std::vector<uint8_t>& g, uint8_t* cell) {
  if (g.size() == 32) {
    std::memcpy(cell, g.data(), 32);
    return;
  }
  for (int r = 0; r < 16; ++r) {
    unsigned wide = 0;
    for (int b = 0; b < 8; ++b)
      if (g[r] & (0x80 >> b)) wide |= 0xC000u >> (2 * b);
    cell[2 * r] = uint8_t(wide >> 8);
    cell[2 * r + 1] = uint8_t(wide);
  }
}

// 8x16 cell: a narrow glyph as it is, a wide one squeezed by OR-ing pixel pairs.
void half_width(const std::vector<uint8_t>& g, uint8_t* cell) {
  if (g.size() == 16) {
    std::memcpy(cell, g.data(), 16);
    return;
  }
  for (int r = 0; r < 16; ++r) {
    unsigned row = unsigned(g[2 * r]) << 8 | g[2 * r + 1];
    uint8_t out = 0;
    for (int b = 0; b < 8; ++b)
      if (row & (0xC000u >> (2 * b))) out |= uint8_t(0x80 >> b);
    cell[r] = out;
  }
}

// Unifont draws the curly quotes in half a cell, as thin strokes that read
// as `` and ''. GB 2312's are full-width: these are drawn here, each mark a
// head with a tail, the opening ones in the right half of the cell next to
// the text they open and the closing ones in the left half.
struct OwnGlyph {
  uint32_t cp;
  const char* rows[4];   // pixel rows 2 to 5, '#' = ink
};
constexpr OwnGlyph kQuotes[] = {
    {0x2018, {"..........#.....", ".........#......", "........##......", "........##......"}},
    {0x2019, {"....##..........", "....##..........", "....#...........", "...#............"}},
    {0x201C, {"..........#...#.", ".........#...#..", "........##..##..", "........##..##.."}},
    {0x201D, {".##..##.........", ".##..##.........", ".#...#..........", "#...#..........."}},
};

// Our own glyph for cp when Unifont has no full-width one; false otherwise.
bool own_glyph(uint32_t cp, const Glyphs& glyphs, uint8_t* cell) {
  auto it = glyphs.find(cp);
  if (it != glyphs.end() && it->second.size() == 32) return false;
  for (const OwnGlyph& g : kQuotes) {
    if (g.cp != cp) continue;
    std::memset(cell, 0, 32);
    for (int r = 0; r < 4; ++r) {
      unsigned bits = 0;
      for (int x = 0; x < 16; ++x)
        if (g.rows[r][x] == '#') bits |= 0x8000u >> x;
      cell[2 * (r + 2)] = uint8_t(bits >> 8);
      cell[2 * (r + 2) + 1] = uint8_t(bits);
    }
    return true;
  }
  return false;
}

void put_text(std::vector<uint8_t>& file, long offset, long room, const std::string& text) {
  std::memcpy(file.data() + offset, text.data(), std::min<size_t>(text.size(), size_t(room)));
}

}  // namespace

int main(int argc, char** argv) {
  bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  if (argc != 3) {
    std::fprintf(help ? stdout : stderr,
                 "usage: mkfont UNIFONT.hex[.gz] OUTPUT\n"
                 "Builds the tutor's dot-matrix font file from GNU Unifont glyphs.\n");
    return help ? 0 : 2;
  }
  Glyphs glyphs;
  std::string error;
  if (!read_hex(argv[1], glyphs, error)) {
    std::fprintf(stderr, "mkfont: %s\n", error.c_str());
    return 1;
  }
  if (!gb2312::available()) {
    std::fprintf(stderr, "mkfont: no GB 2312 conversion available (iconv)\n");
    return 1;
  }

  std::vector<uint8_t> file(kFileSize, 0);
  put_text(file, 0, kRows1Offset,
           std::string("Zelvan dot-matrix font ") + kVersion + ", GNU Unifont glyphs\r\n\x1a");
  put_text(file, kHeader2Offset, kHalfOffset - kHeader2Offset,
           "256 PC glyphs 8x16, code page 437, GNU Unifont\r\n\x1a");

  int mapped = 0, missing = 0, of_unifont = 0;
  for (int qu = 1; qu <= 87; ++qu) {
    if (qu >= 10 && qu <= 15) continue;
    long base = qu < 10 ? kRows1Offset + 32L * (qu - 1) * 94 : kRows16Offset + 32L * (qu - 16) * 94;
    for (int wei = 1; wei <= 94; ++wei) {
      uint32_t cp = gb2312::to_unicode(uint8_t(qu + 160), uint8_t(wei + 160));
      if (!cp) continue;  // unassigned code: blank cell
      uint8_t* cell = file.data() + base + 32L * (wei - 1);
      if (own_glyph(cp, glyphs, cell)) {
        ++mapped;
        continue;
      }
      auto it = glyphs.find(cp);
      if (it == glyphs.end()) {
        ++missing;
        continue;
      }
      full_width(it->second, cell);
      ++mapped;
      ++of_unifont;
    }
  }
  if (of_unifont == 0) {
    std::fprintf(stderr, "mkfont: %s: no glyph of a GB 2312 character\n", argv[1]);
    return 1;
  }

  for (int b = 1; b < 256; ++b) {
    auto it = glyphs.find(cp437_to_unicode(b));
    if (it != glyphs.end()) half_width(it->second, file.data() + kHalfOffset + 16L * b);
  }

  FILE* out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "mkfont: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("mkfont: %s: %d GB 2312 glyphs, %d without a Unifont glyph\n", argv[2], mapped, missing);
  return 0;
}
