#include "reader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "clearbox.h"
#include "getkey.h"
#include "hanzi.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "screen.h"
#include "window.h"

const Read_para Reader::ReaderPara[4] = {
    {3, 4, 78, 9, 1, 0},    // CGA
    {3, 4, 78, 17, 15, 0},  // EGA
    {8, 4, 83, 17, 1, 0},   // Hercules
    {3, 4, 78, 23, 15, 0},  // VGA
};

int16_t Reader::WinLeft, Reader::WinTop, Reader::WinRight, Reader::WinBottom;
int16_t Reader::WinWide, Reader::WinHigh, Reader::WinLines;
int16_t Reader::CharBkColor, Reader::CharColor;
std::FILE* Reader::text_fp;
char Reader::text_buff[20001];
char* Reader::text_point;

namespace {

constexpr size_t kSectionMax = 20000;

Window win;

bool Lead(char c) { return uint8_t(c) >= 0xA0; }

// The page on the screen (its first line; nullptr when the window holds
// something else): a page moved by one line moves the rows it keeps and
// draws only the row that comes in.
const char* drawn = nullptr;

const char* NextLine(const char* p) {
  while (*p != '^' && *p != '\n') ++p;
  return *p == '\n' ? p + 1 : p;
}

int RowY(int i) { return (Reader::WinTop - 1 + i) * graph_screen.CharHigh + graph_screen.CharTop; }

// Rows from..from+WinHigh-2 of the window moved to begin at row `to`.
void MoveRows(int from, int to) {
  const int x = (Reader::WinLeft - 1) * graph_screen.CharWide;
  ClearReg();
  bgi::moveimage(x, RowY(from), x + Reader::WinWide * graph_screen.CharWide - 1, RowY(from + Reader::WinHigh - 1) - 1,
                 RowY(to));
}

// Row i shows line p up to WinWide columns; a longer line is cut there (at
// a whole character), as the scrolling counts lines. A lead byte without
// its trail byte shows blank.
void DrawRow(int i, const char* p) {
  hanzi.GotoXY(uint16_t(Reader::WinLeft), uint16_t(Reader::WinTop + i));
  int col = 0;
  while (col < Reader::WinWide && *p != '\r' && *p != '^' && *p != '\n') {
    if (Lead(p[0])) {
      if (Lead(p[1]) && col + 2 <= Reader::WinWide) {
        hanzi.WriteChar_BW(uint8_t(p[0]));
        hanzi.WriteChar_BW(uint8_t(p[1]));
        p += 2;
        col += 2;
        continue;
      }
      if (Lead(p[1])) break;  // no room for the whole character
      hanzi.WriteChar_BW(' ');
    } else {
      hanzi.WriteChar_BW(uint8_t(*p));
    }
    ++p;
    ++col;
  }
  for (; col < Reader::WinWide; ++col) hanzi.WriteChar_BW(' ');
}

}  // namespace

void Reader::Init(int driver) {
  const Read_para& r = ReaderPara[driver];
  WinLeft = r.WinLeft;
  WinTop = r.WinTop;
  WinRight = r.WinRight;
  WinBottom = r.WinBottom;
  CharBkColor = r.CharBkColor;
  CharColor = r.CharColor;
  WinWide = int16_t(WinRight - WinLeft + 1);
  WinHigh = int16_t(WinBottom - WinTop + 1);
  WinLines = int16_t(WinHigh / 2);
}

void Reader::Play(int code, const char* text, const char* filename) {
  Init(graph_driver.graph_driver);
  std::string why;
  text_fp = dos::open_text(filename, dos::kTextLimit, why);
  if (!text_fp) dos::fatal_file(filename, why, "Error: cannot open file %s", filename);
  LoadText(code);
  char title[101];
  std::snprintf(title, sizeof title, "%s：↑,↓ ～ 滚动一行；PGUP,PGDN ～ 滚动一页；ESC ～ 退出", text);
  const Screen& s = graph_screen;
  win.Init(int16_t((WinLeft - 1) * s.CharWide), int16_t((WinTop - 1) * s.CharHigh + s.CharTop),
           int16_t(s.CharWide * WinWide), int16_t(s.CharHigh * WinHigh), title);
  win.Open();
  PlayText();
  win.Close();
  std::fclose(text_fp);
  text_fp = nullptr;
}

void Reader::LoadText(int code) {
  std::rewind(text_fp);
  for (;;) {
    int c;
    while ((c = std::fgetc(text_fp)) != EOF && c != '#') {
    }
    if (c == EOF) {
      text_buff[0] = '^';
      return;
    }
    int n;
    if (std::fscanf(text_fp, "%d", &n) == 1 && n == code) break;
  }
  size_t len = 0;
  for (int c; len < kSectionMax && (c = std::fgetc(text_fp)) != EOF && c != '^';) text_buff[len++] = char(c);
  text_buff[len] = '^';
}

void Reader::PlayText() {
  text_point = text_buff;
  drawn = nullptr;
  SetPage();
  for (;;) {
    const int key = GetKey();
    switch (key) {
      case KEY_ESC:
        drawn = nullptr;
        return;
      case KEY_UP:
      case KEY_DOWN: {
        // Keys typed ahead (a held arrow key) scroll together, one redraw.
        int n = 1;
        while (dos::bioskey(1))
          if (GetKey() == key) ++n;
          else break;
        while (n--) key == KEY_UP ? DoUp() : DoDown();
        SetPage();
        break;
      }
      case KEY_PGUP:
      case KEY_PGDN:
        for (int i = 0; i < WinHigh - 2; ++i) key == KEY_PGUP ? DoUp() : DoDown();
        SetPage();
        break;
      default: break;
    }
  }
}

void Reader::DoUp() {
  long i = text_point - text_buff - 2;  // over the line end before the top row
  if (i < 0) {
    text_point = text_buff;
    return;
  }
  while (i > 0 && text_buff[i] != '\n') --i;
  text_point = text_buff[i] == '\n' ? text_buff + i + 1 : text_buff;
}

void Reader::DoDown() {
  for (char* p = text_point; *p != '^'; ++p)
    if (*p == '\n') {
      text_point = p + 1;
      return;
    }
}

void Reader::SetPage() {
  hanzi.SetColor(uint8_t(CharColor));
  hanzi.SetBkColor(uint8_t(CharBkColor));
  int from = 0, to = WinHigh;  // the rows to draw
  if (drawn && WinHigh > 1 && text_point != drawn) {
    if (NextLine(drawn) == text_point) {
      MoveRows(1, 0);
      from = WinHigh - 1;
    } else if (NextLine(text_point) == drawn) {
      MoveRows(0, 1);
      to = 1;
    }
  }
  const char* p = text_point;
  for (int i = 0; i < to; ++i, p = NextLine(p))
    if (i >= from) DrawRow(i, p);
  drawn = text_point;
}
