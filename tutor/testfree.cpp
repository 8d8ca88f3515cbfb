#include "testfree.h"

#include <cstdint>
#include <cstdio>

#include "getkey.h"
#include "hanzi.h"
#include "practice.h"
#include "record.h"
#include "screen.h"
#include "szlv.h"
#include "user.h"

// The layout is the comprehensive test's (Zlvtest::TestPara); every row of
// the page is an input row.

void Testfree::Play() {
  Init(graph_driver.graph_driver);
  Window w;
  OpenPage(w, "自由测试：  ESC ～ 退出");
  while (_Play() == 'y') {
  }
  w.Close();
}

int Testfree::_Play() {
  count = 0;
  dos::time start, end;
  dos::gettime(&start);
  Record::Begin(Activity::Free);
  do {
    ClearPage();
    hanzi.SetColor(uint8_t(CharColor1));
    hanzi.SetBkColor(uint8_t(CharBkColor));
  } while (GetPageFree() != 1);
  dos::gettime(&end);
  const long seconds = ElapsedSeconds(start, end);
  int16_t cj = Speed(count, 30, seconds);
  if (cj > user.zycs) user.zycs = cj;
  Record::End({seconds, count, 0, cj, cj});

  Window w;
  OpenResult(w);
  char line[81];
  std::snprintf(line, sizeof line, "您的速度是每分钟 %d 个汉字", cj);
  w.Text(0, 12, 0, 15, line);
  return AskAgain(w, 42);
}

int Testfree::GetPageFree() {
  for (int line = 0; line < WinHigh; line++)
    if (GetLineFree(line)) return 1;
  return 0;
}

// buf holds what each column of the row got, for Backspace.
int Testfree::GetLineFree(int line) {
  const uint16_t row = uint16_t(WinTop + line);
  const uint8_t ink = uint8_t(CharColor1), paper = uint8_t(CharBkColor);
  hanzi.GotoXY(uint16_t(WinLeft), row);
  hanzi.SetColor(ink);
  hanzi.SetBkColor(paper);
  uint8_t buf[100];
  int po_x = 0;
  do {
    const uint16_t c = uint16_t(WinLeft + po_x);
    hanzi.WriteChinese(c, row, uint8_t(CharColor2), paper, 0xA1, 0xF6);
    int v = GetZlvKey();
    if (v == KEY_ESC) {
      hanzi.WriteChar(' ');
      hanzi.WriteChar(' ');
      return 1;
    }
    if (v > 255) continue;
    if (v == KEY_BS) {
      if (po_x == 0) continue;
      hanzi.WriteEnglish(c, row, ink, paper, ' ');
      hanzi.WriteEnglish(uint16_t(c + 1), row, ink, paper, ' ');
      int back = buf[po_x - 1] >= 0xA0 ? 2 : 1;
      po_x -= back;
      count -= back;
      hanzi.WriteChinese(uint16_t(WinLeft + po_x), row, ink, paper, 0xA1, 0xF6);
      hanzi.GotoXY(uint16_t(WinLeft + po_x), row);
      continue;
    }
    if (v == KEY_ENTER) {
      hanzi.WriteChinese(c, row, ink, paper, 0xA1, 0xFD);
      return 0;
    }
    hanzi.WriteEnglish(c, row, ink, paper, ' ');
    hanzi.WriteEnglish(uint16_t(c + 1), row, ink, paper, ' ');
    // A committed character comes as its lead byte, then its trail byte.
    const int width = v >= 0xA0 ? 2 : 1;
    for (int k = 0; k < width; k++) {
      if (k) v = GetZlvKey();
      buf[po_x + k] = uint8_t(v);
      hanzi.WriteChar(uint8_t(v));
    }
    po_x += width;
    count += width;
  } while (po_x < WinWide - 1);
  return 0;
}
