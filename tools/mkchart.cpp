// mkchart: draws the keyboard chart of the Zelvan elements, zone by zone
// as the tutorial shows it, as a PNG in the tutor's own font and as an SVG.
//
//   mkchart LAYOUT FONT OUT.png OUT.svg
//
// LAYOUT is zlvgen's zelvan-layout.txt: "key<TAB>letter<TAB>zone<TAB>column
// <TAB>mnemonic" lines, each followed by the "elem<TAB>key<TAB>glyphs..."
// lines of its elements. FONT is the tutor's X-RESTA.dat.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gb2312.h"
#include "input.h"

namespace {

// Turns the layout file into a list of 25 keys and draws them as five zones of five cells, into a
// pixel buffer and an SVG string side by side. A first pass over the keys measures the zones,
// since the canvas needs its final height before anything is drawn; the second pass must advance y
// by the same amounts. PNG text is copied bit by bit from the font bytes, whose size is checked up
// front, while SVG text is left to the viewer's fonts. Both files are written at the end, the PNG
// first.
constexpr long kRows1Offset = 55, kRows16Offset = 27127, kHalfOffset = 243767, kFontSize = kHalfOffset + 4096;
// A cell is 6 * 16 + 16 = 112 pixels wide: six full-width glyphs with 8 pixels free on either
// side, matching the x + 8 used when drawing.
constexpr int kMargin = 16, kGlyphs = 6, kCellW = kGlyphs * 16 + 16, kLine = 20, kTitle = 28, kHead = 24,
              kGap = 14;
// Indexed by a key's position within its zone, so the order follows the layout's key order.
const char* const kCounts[] = {"1、6画", "2、7画", "3、8画", "4、9画", "5、10画"};

struct Key {
  std::string letter, zone, mnemonic;
  std::vector<std::string> glyphs;
};

// Empty fields in the middle are kept, but one after a final separator is lost: "a\t\tb" gives
// three fields, "a\t" gives one. An empty string gives none, so callers must rule that out before
// using the first field.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string x; std::getline(in, x, sep);) out.push_back(x);
  return out;
}

// The keys in layout order, five a zone.
bool read_layout(const std::string& path, std::vector<Key>& keys, std::string& error) {
  std::string data;
  // The error string must be empty on entry, because the final return takes an empty string as
  // success.
  if (!tool_input::read(path, 4 << 20, data, error)) return false;
  std::istringstream in(data);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    auto f = split(line, '\t');
    if (f[0] == "key" && f.size() == 5) {
      // The column field is not stored; a key's place in the chart comes from its position in the
      // list.
      keys.push_back({f[1], f[2], f[4], {}});
    } else if (f[0] == "elem" && f.size() >= 3 && !keys.empty() && keys.back().letter == f[1]) {
      // Elements attach to the latest key line, and a line naming another letter is skipped.
      for (const auto& g : split(f[2], ' '))
        if (!g.empty()) keys.back().glyphs.push_back(g);
    }
  }
  // The drawing code indexes keys 0 to 24 in steps of five without further checks, so any other
  // count has to fail here.
  if (keys.size() != 25) error = path + ": not the 25 keys b..z in five zones";
  return error.empty();
}

// Lines of up to six glyphs each.
std::vector<std::string> rows_of(const Key& k) {
  std::vector<std::string> out;
  // Eight glyphs give a line of six and a line of two; a key without glyphs gives no lines.
  for (size_t i = 0; i < k.glyphs.size(); i += kGlyphs) {
    std::string r;
    for (size_t j = i; j < k.glyphs.size() && j < i + kGlyphs; ++j) r += k.glyphs[j];
    out.push_back(r);
  }
  return out;
}

// An RGB image, three bytes a pixel and rows without padding, starting out white. It keeps a
// reference to the font bytes, so the vector passed in must outlive it.
struct Canvas {
  int w, h;
  std::vector<uint8_t> rgb;
  const std::vector<uint8_t>& font;
  Canvas(int w_, int h_, const std::vector<uint8_t>& f) : w(w_), h(h_), rgb(size_t(w_) * h_ * 3, 255), font(f) {}
  // Clips to the image, so the drawing methods built on it need no bounds checks of their own.
  void dot(int x, int y, const uint8_t* c) {
    if (x >= 0 && y >= 0 && x < w && y < h) std::memcpy(&rgb[(size_t(y) * w + x) * 3], c, 3);
  }
  void fill(int x, int y, int fw, int fh, const uint8_t* c) {
    for (int j = 0; j < fh; ++j)
      for (int i = 0; i < fw; ++i) dot(x + i, y + j, c);
  }
  // UTF-8 text from its top-left corner: 16 pixels a GB 2312 character,
  // 8 an ASCII one.
  void text(int x, int y, const std::string& utf8, const uint8_t* c) {
    std::string gb = gb2312::from_utf8_lossy(utf8);
    for (size_t i = 0; i < gb.size(); ++i) {
      uint8_t b = uint8_t(gb[i]);
      if (b < 0x80) {
        // A half-width glyph has 16 bytes, one a row, with the leftmost pixel in the high bit.
        const uint8_t* g = &font[kHalfOffset + 16 * b];
        for (int r = 0; r < 16; ++r)
          for (int k = 0; k < 8; ++k)
            if (g[r] & (0x80 >> k)) dot(x + k, y + r, c);
        x += 8;
        continue;
      }
      if (i + 1 >= gb.size()) break;
      // Both bytes carry an offset of 0xA0: D2 BB is row 50, cell 27, found at 27127 + 32 * (34 *
      // 94 + 26) = 130231. Rows 1 to 9 and rows 16 onwards are separate blocks of 32-byte glyphs.
      int qu = b - 0xA0, wei = uint8_t(gb[++i]) - 0xA0;
      long at = qu < 10 ? kRows1Offset + 32L * ((qu - 1) * 94 + wei - 1)
                        : kRows16Offset + 32L * ((qu - 16) * 94 + wei - 1);
      // The offset is used only after this test; rows 10 to 15 lie in neither block and would land
      // on other glyphs. A rejected character still takes up its 16 pixels.
      if (qu >= 1 && (qu < 10 || qu >= 16) && qu <= 87 && wei >= 1 && wei <= 94)
        for (int r = 0; r < 16; ++r)
          for (int k = 0; k < 16; ++k)
            if (font[at + 2 * r + k / 8] & (0x80 >> (k % 8))) dot(x + k, y + r, c);
      x += 16;
    }
  }
};

// Escapes what element text needs; quotes pass through, so the result does not suit attribute
// values.
std::string xml(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

int fail(const std::string& msg) {
  std::fprintf(stderr, "mkchart: %s\n", msg.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    bool help = argc == 2 && std::string(argv[1]) == "--help";
    std::fprintf(help ? stdout : stderr,
                 "usage: mkchart LAYOUT FONT OUT.png OUT.svg\n"
                 "Draws the keyboard chart of the Zelvan elements of LAYOUT (zlvgen's\n"
                 "zelvan-layout.txt) zone by zone: as OUT.png in the tutor's font FONT\n"
                 "(X-RESTA.dat), and as OUT.svg.\n");
    return help ? 0 : 2;
  }
  std::vector<Key> keys;
  std::string error, fontbytes;
  if (!read_layout(argv[1], keys, error)) return fail(error);
  // The limit admits one byte beyond kFontSize. Together with the minimum below, this guarantees
  // that glyph offsets stay inside the buffer.
  if (!tool_input::read(argv[2], kFontSize + 1, fontbytes, error)) return fail(error);
  if (long(fontbytes.size()) < kFontSize) return fail(std::string(argv[2]) + " is too short for a font file");
  std::vector<uint8_t> font(fontbytes.begin(), fontbytes.end());

  // Rows of each zone: the most glyph lines among its keys.
  std::vector<int> rows;
  int height = kMargin;
  for (size_t z = 0; z < 25; z += 5) {
    // Starting at one keeps a line's height even in a zone without glyphs.
    size_t most = 1;
    for (size_t k = z; k < z + 5; ++k) most = std::max(most, rows_of(keys[k]).size());
    rows.push_back(int(most));
    height += kTitle + kHead + int(most) * kLine + 8 + kGap;
  }
  // The last zone added a gap below itself; this swaps it for the bottom margin.
  height += kMargin - kGap;
  const int width = 2 * kMargin + 5 * kCellW;
  const uint8_t ink[3] = {0, 0, 0}, blue[3] = {0, 0, 170}, rule[3] = {128, 128, 128}, band[3] = {224, 224, 224};
  Canvas png(width, height, font);
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\" font-size=\"16\" "
      << "font-family=\"'Noto Sans CJK SC','WenQuanYi Zen Hei','Source Han Sans SC',sans-serif\">\n"
      << "<title>Zelvan 字元键位图</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  int y = kMargin;
  for (size_t z = 0; z < 25; z += 5) {
    std::string letters;
    for (size_t k = z; k < z + 5; ++k) letters += " " + keys[k].letter;
    std::string title = "【" + keys[z].zone + "区】起笔是" + keys[z].zone + "：" + letters;
    png.text(kMargin, y + 4, title, blue);
    // SVG places text by its baseline and the canvas by its top edge, hence y + 18 here against y
    // + 4 above.
    svg << "<text x=\"" << kMargin << "\" y=\"" << y + 18 << "\" fill=\"#0000aa\">" << xml(title) << "</text>\n";
    y += kTitle;
    // All five cells take the height of the zone's fullest key; two lines give 24 + 40 + 8 = 72.
    const int box = kHead + rows[z / 5] * kLine + 8;
    for (size_t k = z; k < z + 5; ++k) {
      int x = kMargin + int(k - z) * kCellW;
      png.fill(x, y, kCellW, kHead, band);
      svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kCellW << "\" height=\"" << kHead
          << "\" fill=\"#e0e0e0\"/>\n";
      std::string head = keys[k].letter + " " + kCounts[k - z];
      png.text(x + 8, y + 4, head, ink);
      svg << "<text x=\"" << x + 8 << "\" y=\"" << y + 18 << "\">" << xml(head) << "</text>\n";
      auto lines = rows_of(keys[k]);
      for (size_t r = 0; r < lines.size(); ++r) {
        int ty = y + kHead + 4 + int(r) * kLine;
        png.text(x + 8, ty, lines[r], ink);
        // textLength holds the line to the PNG's width whatever font the viewer picks: six
        // characters are 12 GB bytes, so 16 * 6 = 96.
        svg << "<text x=\"" << x + 8 << "\" y=\"" << ty + 14 << "\" textLength=\""
            << 16 * (gb2312::from_utf8_lossy(lines[r]).size() / 2) << "\">" << xml(lines[r]) << "</text>\n";
      }
      // The cell's frame.
      png.fill(x, y, kCellW, 1, rule), png.fill(x, y + box - 1, kCellW, 1, rule);
      // The frame comes after the header band, which would otherwise paint over its top and sides.
      png.fill(x, y, 1, box, rule), png.fill(x + kCellW - 1, y, 1, box, rule);
      png.fill(x, y + kHead, kCellW, 1, rule);
      // The half-pixel shift centres the one-pixel stroke on a pixel row or column, so it stays
      // sharp.
      svg << "<rect x=\"" << x + 0.5 << "\" y=\"" << y + 0.5 << "\" width=\"" << kCellW - 1 << "\" height=\""
          << box - 1 << "\" fill=\"none\" stroke=\"#808080\"/>\n"
          << "<line x1=\"" << x << "\" y1=\"" << y + kHead + 0.5 << "\" x2=\"" << x + kCellW << "\" y2=\""
          << y + kHead + 0.5 << "\" stroke=\"#808080\"/>\n";
    }
    y += box + kGap;
  }
  svg << "</svg>\n";

  // libpng's simplified API expects the structure zeroed, with version set, before use.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 means tightly packed rows, which is how the canvas stores them.
  if (!png_image_write_to_file(&image, argv[3], 0, png.rgb.data(), 0, nullptr))
    return fail(std::string("cannot write ") + argv[3]);
  std::ofstream out(argv[4], std::ios::binary);
  out << svg.str();
  // Closing first flushes the buffer, so a late write error, such as a full disk, shows in the
  // check below.
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[4]);
  return 0;
}
