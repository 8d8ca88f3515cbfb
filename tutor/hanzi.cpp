#include "hanzi.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dos.h"
#include "platform/host.h"
#include "screen.h"

Hanzi hanzi;

uint8_t Hanzi::FontDot[18][128];
int16_t Hanzi::CharSize;
uint8_t* Hanzi::CharBuf[5];
int16_t Hanzi::XRHandle = -1;

namespace {

constexpr long kRows1Offset = 55;         // GB 2312 rows 1-9
constexpr long kRows16Offset = 27127;     // GB 2312 rows 16-87, the four blocks
constexpr long kHalfOffset = 243767;      // 256 glyphs of 8x16
constexpr long kFontEnd = kHalfOffset + 4096;
constexpr unsigned kBlockSize = 60160;    // 20 rows x 94 glyphs x 32 bytes
constexpr uint32_t kBlocksNeed = 260000;  // free memory above which the blocks are loaded

constexpr int kCellRows = 18;
constexpr uint8_t kBlankFullWidth[2] = {0xA1, 0xA1};  // the ideographic space

[[noreturn]] void memory_overflow() { dos::fatal("Memory overflow!"); }

// Reads up to n bytes at offset; what the file does not hold stays as it was.
void read_at(int fd, long offset, void* buf, size_t n) {
  if (lseek(fd, offset, SEEK_SET) < 0) return;
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, static_cast<uint8_t*>(buf) + got, n - got);
    if (r <= 0) break;
    got += size_t(r);
  }
}

constexpr int kCellBytes = kCellRows * 2;

// Writes an 18-row cell of `width` bytes a row (already complemented where the
// routine wants it) at column x, pixel rows y to y + 17: on EGA/VGA into the
// planes the map mask selects. On CGA and Hercules, rows `banks` apart share
// a bank and lie one bank line apart, so each bank's rows go in one block;
// CGA thus takes its even rows first.
void write_cell(uint16_t x, uint16_t y, const uint8_t* cell, int width) {
  const platform::Layout layout = graph_driver.adapter().layout;
  const unsigned segment = platform::segment_of(layout), stride = platform::row_bytes(layout);
  const unsigned banks = platform::banks_of(layout), col = x - 1u;
  if (banks == 1) {
    dos::pokeb_rows(segment, platform::offset_of(layout, y, col), stride, kCellRows, width, cell);
    return;
  }
  for (unsigned first = 0; first < banks; ++first) {
    uint8_t rows[kCellBytes];
    int n = 0;
    for (unsigned r = first; r < kCellRows; r += banks)
      for (int j = 0; j < width; ++j) rows[n++] = cell[r * width + j];
    dos::pokeb_rows(segment, platform::offset_of(layout, y + first, col), stride, n / width, width, rows);
  }
}

// Colour cell: ink in c, the rest in bc, plane by plane on EGA/VGA. A plane
// gets the glyph, its complement, all ones or all zeros, by the plane's bit
// of c and of bc.
void write_colour(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, const uint8_t* cell, int width) {
  static constexpr uint8_t kZeros[kCellBytes] = {};
  static constexpr auto kOnes = [] {
    std::array<uint8_t, kCellBytes> ones{};
    ones.fill(0xFF);
    return ones;
  }();
  const int n = kCellRows * width;
  uint8_t inverse[kCellBytes];
  for (int i = 0; i < n; ++i) inverse[i] = uint8_t(~cell[i]);
  if (!graph_driver.planar()) {
    write_cell(x, y, c == 0 ? inverse : cell, width);
    return;
  }
  for (int p = 0; p < 4; ++p) {
    dos::set_map_mask(uint8_t(1 << p));
    bool ink = c >> p & 1, paper = bc >> p & 1;
    write_cell(x, y, ink ? (paper ? kOnes.data() : cell) : (paper ? inverse : kZeros), width);
  }
}

// Black-and-white cell: white ink on black, or black on white for c = 0.
void write_bw(uint16_t x, uint16_t y, uint8_t c, const uint8_t* cell, int width) {
  const int n = kCellRows * width;
  uint8_t bw[kCellBytes];
  for (int i = 0; i < n; ++i) bw[i] = c == 0 ? uint8_t(~cell[i]) : cell[i];
  if (graph_driver.planar()) dos::set_map_mask(15);
  write_cell(x, y, bw, width);
}

// What the screen-text dump records for a black-and-white cell.
void note_bw(uint16_t x, uint16_t y, int columns, uint8_t c, const uint8_t* bytes, int n) {
  platform::note_text_cell(8 * (x - 1), y, columns, c == 0 ? 0 : 15, c == 0 ? 15 : 0, bytes, n);
}

// Half-width cell of byte ch; bytes above the 128-entry table show blank.
void half_cell(uint8_t& ch, uint8_t* cell) {
  if (ch >= 128) ch = ' ';
  for (int r = 0; r < kCellRows; ++r) cell[r] = Hanzi::FontDot[r][ch];
}

bool valid_code(uint8_t qu, uint8_t wei) {
  return wei >= 1 && wei <= 94 && ((qu >= 1 && qu <= 9) || (qu >= 16 && qu <= 87));
}

// Full-width cell of ch1 ch2: glyph in rows 0-15, two blank rows below. A code
// with no place in the font shows blank and is recorded as a blank.
const uint8_t* full_cell(Hanzi& h, uint8_t ch1, uint8_t ch2, uint8_t* cell, uint8_t* bytes) {
  uint8_t qu = uint8_t(ch1 - 160), wei = uint8_t(ch2 - 160);
  bytes[0] = ch1;
  bytes[1] = ch2;
  if (!valid_code(qu, wei)) std::memcpy(bytes, kBlankFullWidth, 2);
  h.ReadMatrix(qu, wei, cell);
  std::memset(cell + 32, 0, 4);
  return bytes;
}

// Pixel row of text row y (from 1).
uint16_t text_row(uint16_t y) { return uint16_t((y - 1) * 18 + graph_screen.CharTop); }

}  // namespace

Hanzi::Hanzi() {
  const char* path = dos::searchpath("X-RESTA.dat");
  if (!path) dos::fatal("Not find X-RESTA.DAT\n");
  std::string why;
  if ((XRHandle = int16_t(dos::open_regular(path, why))) < 0)
    dos::fatal("X-RESTA.DAT cannot be read: %s: %s\n", path, why.c_str());
  // A short file would leave garbage where glyphs belong: refuse it before
  // anything is drawn.
  off_t size = lseek(XRHandle, 0, SEEK_END);
  if (size < kFontEnd)
    dos::fatal("X-RESTA.DAT is damaged: %s has %ld bytes, at least %ld needed\n", path, long(size < 0 ? 0 : size),
               kFontEnd);
  ReadFont();

  CharSize = 0;
  if (dos::coreleft() > kBlocksNeed) {
    CharSize = 3;
    for (int k = 0; k < 4; ++k) {
      CharBuf[k] = new (std::nothrow) uint8_t[kBlockSize]();
      if (!CharBuf[k]) memory_overflow();
      // The last block reaches past row 87 and the end of the file; that part
      // is never looked up.
      read_at(XRHandle, kRows16Offset + long(kBlockSize) * k, CharBuf[k], kBlockSize);
    }
  }
  pointx = 1;
  pointy = 1;
  wd_color = 7;
  bk_color = 4;
}

Hanzi::~Hanzi() {
  if (XRHandle >= 0) close(XRHandle);
  XRHandle = -1;
}

void Hanzi::ReadFont() {
  uint8_t* block = new (std::nothrow) uint8_t[4096]();
  if (!block) memory_overflow();
  read_at(XRHandle, kHalfOffset, block, 4096);
  platform::set_console_font(block);

  auto glyph = [block](int n) { return block + 16 * n; };
  for (int code = 0; code < 128; ++code) {
    FontDot[0][code] = FontDot[1][code] = 0;
    for (int r = 0; r < 16; ++r) FontDot[r + 2][code] = glyph(code)[r];
  }
  // Double-line frame pieces for the windows; 4, 5 and 6 carry their
  // vertical strokes up through the two top rows to join the cell above.
  const struct {
    int code, from;
    bool stroke_above;
  } pieces[] = {{2, 201, false}, {3, 187, false}, {4, 188, true},
                {5, 200, true},  {6, 186, true},  {7, 205, false}};
  for (const auto& p : pieces) {
    uint8_t top = p.stroke_above ? glyph(186)[1] : 0;
    FontDot[0][p.code] = FontDot[1][p.code] = top;
    for (int r = 0; r < 16; ++r) FontDot[r + 2][p.code] = glyph(p.from)[r];
  }
  for (int r = 0; r < kCellRows; ++r) FontDot[r][127] = block[3186 + r];
  delete[] block;
}

void Hanzi::ReadMatrix(uint8_t qu, uint8_t wei, uint8_t* matrix) {
  if (!valid_code(qu, wei)) {
    std::memset(matrix, 0, 32);
    return;
  }
  if (qu >= 16 && CharSize == 3) {
    const uint8_t* block = CharBuf[(qu - 16) / 20];
    std::memcpy(matrix, block + 32 * (((qu - 16) % 20) * 94 + (wei - 1)), 32);
    return;
  }
  long offset = qu < 10 ? kRows1Offset + 32L * ((qu - 1) * 94 + (wei - 1))
                        : kRows16Offset + 32L * ((qu - 16) * 94 + (wei - 1));
  read_at(XRHandle, offset, matrix, 32);
}

void Hanzi::GotoXY(uint16_t x, uint16_t y) {
  pointx = x;
  pointy = y;
}

void Hanzi::SetColor(uint8_t c) { wd_color = c; }
void Hanzi::SetBkColor(uint8_t bc) { bk_color = bc; }

namespace {

// The cursor writers: a lead byte (160 or more) waits in `flag` for its
// trail byte; any byte below 160 drops it and draws a half-width cell.
template <class Full, class Half>
void write_at_cursor(uint8_t& flag, uint16_t& pointx, uint8_t ch, Full full, Half half) {
  if (ch >= 160) {
    if (flag) {
      full(flag, ch);
      flag = 0;
      pointx += 2;
    } else {
      flag = ch;
    }
    return;
  }
  flag = 0;
  half(ch);
  pointx += 1;
}

constexpr int kTextBuffer = 81;   // 80 bytes of text and the terminator

// vsnprintf into a kTextBuffer buffer, giving the text's length. The plain
// "%s" of most callers (the prompt bar on every keystroke) is a copy.
__attribute__((format(printf, 2, 0))) int format_text(char* buf, const char* format, va_list ap) {
  if (std::strcmp(format, "%s") == 0) {
    va_list first;
    va_copy(first, ap);
    const char* text = va_arg(first, const char*);
    va_end(first);
    if (text) {
      size_t n = strnlen(text, kTextBuffer - 1);
      std::memcpy(buf, text, n);
      buf[n] = 0;
      return int(n);
    }
  }
  std::vsnprintf(buf, kTextBuffer, format, ap);
  return int(std::strlen(buf));
}

}  // namespace

void Hanzi::WriteChar(uint8_t ch) {
  static uint8_t flag = 0;
  write_at_cursor(
      flag, pointx, ch,
      [this](uint8_t ch1, uint8_t ch2) { WriteChinese(pointx, pointy, wd_color, bk_color, ch1, ch2); },
      [this](uint8_t c) { WriteEnglish(pointx, pointy, wd_color, bk_color, c); });
}

void Hanzi::WriteChar_BW(uint8_t ch) {
  static uint8_t flag = 0;
  write_at_cursor(
      flag, pointx, ch,
      [this](uint8_t ch1, uint8_t ch2) { WriteChinese_BW(pointx, pointy, wd_color, ch1, ch2); },
      [this](uint8_t c) { WriteEnglish_BW(pointx, pointy, wd_color, c); });
}

void Hanzi::WriteString(const char* format, ...) {
  char buf[kTextBuffer];
  va_list ap;
  va_start(ap, format);
  format_text(buf, format, ap);
  va_end(ap);
  for (const char* p = buf; *p; ++p) WriteChar(uint8_t(*p));
}

void Hanzi::PutString(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, const char* format, ...) {
  char buf[kTextBuffer];
  va_list ap;
  va_start(ap, format);
  int n = format_text(buf, format, ap);
  va_end(ap);
  const uint8_t* t = reinterpret_cast<const uint8_t*>(buf);
  for (int i = 0; i < n;) {
    if (t[i] < 128) {
      _WriteEnglish(uint16_t(x + i), y, c, bc, t[i]);
      i += 1;
    } else if (i + 1 == n) {
      _WriteEnglish(uint16_t(x + i), y, c, bc, ' ');  // lead byte without its trail byte
      i += 1;
    } else {
      _WriteChinese(uint16_t(x + i), y, c, bc, t[i], t[i + 1]);
      i += 2;
    }
  }
}

void Hanzi::WriteEnglish(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, uint8_t ch) {
  _WriteEnglish(x, text_row(y), c, bc, ch);
}

void Hanzi::_WriteEnglish(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, uint8_t ch) {
  uint8_t cell[kCellRows];
  half_cell(ch, cell);
  write_colour(x, y, c, bc, cell, 1);
  platform::note_text_cell(8 * (x - 1), y, 1, c, bc, &ch, 1);
}

void Hanzi::WriteChinese(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, uint8_t ch1, uint8_t ch2) {
  _WriteChinese(x, text_row(y), c, bc, ch1, ch2);
}

void Hanzi::_WriteChinese(uint16_t x, uint16_t y, uint8_t c, uint8_t bc, uint8_t ch1, uint8_t ch2) {
  uint8_t cell[kCellBytes], bytes[2];
  full_cell(*this, ch1, ch2, cell, bytes);
  write_colour(x, y, c, bc, cell, 2);
  platform::note_text_cell(8 * (x - 1), y, 2, c, bc, bytes, 2);
}

void Hanzi::WriteEnglish_BW(uint16_t x, uint16_t y, uint8_t c, uint8_t ch) {
  _WriteEnglish_BW(x, text_row(y), c, ch);
}

void Hanzi::_WriteEnglish_BW(uint16_t x, uint16_t y, uint8_t c, uint8_t ch) {
  uint8_t cell[kCellRows];
  half_cell(ch, cell);
  write_bw(x, y, c, cell, 1);
  note_bw(x, y, 1, c, &ch, 1);
}

void Hanzi::WriteChinese_BW(uint16_t x, uint16_t y, uint8_t c, uint8_t ch1, uint8_t ch2) {
  _WriteChinese_BW(x, text_row(y), c, ch1, ch2);
}

void Hanzi::_WriteChinese_BW(uint16_t x, uint16_t y, uint8_t c, uint8_t ch1, uint8_t ch2) {
  uint8_t cell[kCellBytes], bytes[2];
  full_cell(*this, ch1, ch2, cell, bytes);
  write_bw(x, y, c, cell, 2);
  note_bw(x, y, 2, c, bytes, 2);
}
