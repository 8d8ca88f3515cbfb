#include "szlv.h"

#include <cstdlib>
#include <cstring>

#include "clearbox.h"
#include "getkey.h"
#include "hanzi.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "screen.h"
#include "zlv_tabl.h"

const ZlvPromptRow ZlvPromptLine[4] = {{0}, {12}, {0}, {12}};

char bm[6];
int bm_point, num, count, list_point, page_num;
char* list_buff;
int zlv_install;
int prompt_line;
int PromptColor, PromptBkColor, help_color;

namespace {

constexpr int kPageWidth = 50;  // columns of candidates, each its record + 3
constexpr int kFirstColumn = 19;
constexpr int kLastColumn = 69;

// A page: how many candidates and how many record bytes (with their 0s).
struct Span {
  int n = 0, bytes = 0;
};

// Takes candidates while their widths fit the page; a candidate wider than
// a page still makes a page of its own, so that it can be seen and chosen.
bool take(Span& s, int& width, int len) {
  if (s.n > 0 && width + len + 3 > kPageWidth) return false;
  width += len + 3;
  s.n++;
  s.bytes += len + 1;
  return width <= kPageWidth;
}

Span page_from_here() {
  Span s;
  int width = 0;
  while (count + s.n < num && take(s, width, int(std::strlen(list_buff + list_point + s.bytes)))) {
  }
  return s;
}

Span page_before_here() {
  Span s;
  int width = 0;
  while (s.n < count && list_point - s.bytes > 0) {
    int end = list_point - s.bytes - 1;  // the 0 of the record before
    int start = end;
    while (start > 0 && list_buff[start - 1]) start--;
    if (!take(s, width, end - start)) break;
  }
  return s;
}

void put(int column, const char* text) {
  hanzi.PutString(uint16_t(column), uint16_t(prompt_line), uint8_t(PromptColor), uint8_t(PromptBkColor), "%s", text);
}

void search() {
  ShowBm();
  num = fromZLVtoLM(bm, list_buff, ZLV_LIST_SIZE);
  count = 0;
  list_point = 0;
  ListPage();
}

void commit(char* chin, int k) {
  LoadHanzi(chin, k);
  std::memset(bm, 0, 5);
  bm_point = 0;
  num = 0;
}

bool code_char(int ch) { return (ch >= 'a' && ch <= 'z') || ch == '/'; }

}  // namespace

void InitZlvPara(int driver) {
  prompt_line = graph_screen.ScrHigh - 24;
  help_color = ZlvPromptLine[driver].help_color;
}

void SetZlvColor(int c, int bc) {
  PromptColor = c;
  PromptBkColor = bc;
}

void InitZlv() {
  ClearReg();
  if (!zlv_install) InitZlvPara(graph_driver.graph_driver);
  bgi::setcolor(0);
  bgi::line(2, prompt_line - 3, graph_screen.ScrWide - 3, prompt_line - 3);
  if (!zlv_install) {
    zlv_init();
    list_buff = static_cast<char*>(std::malloc(ZLV_LIST_SIZE));
    if (!list_buff) dos::fatal("Error:Memory overflow!\n");
    zlv_install = 1;
  }
}

namespace {

// The committed text not yet handed out, and the next byte to hand out.
char thekeybuf[ZLV_COMMIT_SIZE];
int point;

}  // namespace

bool ZlvPending() { return thekeybuf[point] != 0; }

int GetZlvKey() {
  while (!thekeybuf[point]) {
    put(3, "Zelvan: ");
    int key = GetKey();
    point = 0;
    if (!ZLV(key, thekeybuf)) return key;
  }
  return uint8_t(thekeybuf[point++]);
}

int ZLV(int ch, char* chin) {
  chin[0] = 0;
  if (ch >= 256) return 0;
  switch (ch) {
    case KEY_BS:
      if (bm_point < 1) return 0;
      bm[--bm_point] = 0;
      search();
      return 1;
    case KEY_ENTER:
      if (bm_point < 1) return 0;
      ResetBm();
      return 1;
    case ' ':
      if (num < 1) return 0;
      commit(chin, 0);
      return 1;
    case ',':
    case '.':
      if (bm_point < 1) return 0;
      if (ch == ',' ? FindLastPage() : FindNextPage()) ListPage();
      else dos::bell();
      return 1;
  }
  if (code_char(ch)) {
    if (bm_point <= 2) {
      bm[bm_point] = char(ch);
      search();
      bm_point++;
    } else if (bm_point == 3) {
      bm[3] = char(ch);
      search();
      if (num == 0) {
        dos::bell();
        bm_point = 4;
      } else if (num == 1) {
        commit(chin, 0);
      } else {
        bm_point = 4;
      }
    } else {
      if (num >= 1) commit(chin, 0);
      std::memset(bm, 0, 5);
      bm[0] = char(ch);
      search();
      bm_point = 1;
    }
    return 1;
  }
  if (ch >= '0' && ch <= '9') {
    int k = ch == '0' ? 9 : ch - '1';
    if (num < 1 || k >= page_num || count + k >= num) return 0;
    commit(chin, k);
    return 1;
  }
  return 0;
}

void ResetBm() {
  std::memset(bm, 0, 5);
  bm_point = num = count = list_point = 0;
  ShowBm();
  ListPage();
}

void ShowBm() {
  put(11, "    ");
  put(11, bm);
}

void ListPage() {
  Span page = page_from_here();
  int column = kFirstColumn;
  const char* rec = list_buff + list_point;
  for (int i = 0; i < page.n; i++) {
    int len = int(std::strlen(rec));
    // Only a candidate alone on its page can be too wide: cut it at a whole
    // character so that it ends inside the bar.
    char shown[kPageWidth];
    int n = 0;
    while (n < len) {
      int step = uint8_t(rec[n]) >= 0x80 ? 2 : 1;
      if (n + step > kPageWidth - 3) break;
      n += step;
    }
    std::memcpy(shown, rec, n);
    shown[n] = 0;
    char number[3] = {char('0' + (i + 1) % 10), '.', 0};
    put(column, number);
    put(column + 2, shown);
    put(column + 2 + n, " ");
    column += n + 3;
    rec += len + 1;
  }
  if (column <= kLastColumn) {
    char blank[kLastColumn - kFirstColumn + 2];
    std::memset(blank, ' ', kLastColumn - column + 1);
    blank[kLastColumn - column + 1] = 0;
    put(column, blank);
  }
  hanzi.PutString(uint16_t(graph_screen.MaxCol - 6), uint16_t(prompt_line), uint8_t(PromptColor),
                  uint8_t(PromptBkColor), "[%4d]", num - count - page.n);
  page_num = page.n;
}

int FindNextPage() {
  Span page = page_from_here();
  if (count + page.n >= num) return 0;
  count += page.n;
  list_point += page.bytes;
  return 1;
}

int FindLastPage() {
  if (count == 0) return 0;
  Span page = page_before_here();
  count -= page.n;
  list_point -= page.bytes;
  return 1;
}

void LoadHanzi(char* hanzi, int pos) {
  const char* rec = list_buff + list_point;
  for (int i = 0; i < pos; i++) rec += std::strlen(rec) + 1;
  size_t n = 0;
  while ((uint8_t(rec[n]) & 0x80) && n + 2 < ZLV_COMMIT_SIZE) {
    hanzi[n] = rec[n];
    hanzi[n + 1] = rec[n + 1];
    n += 2;
  }
  hanzi[n] = 0;
}

void PromptZlv(const char* str1, const char* text) {
  char code[5];
  fromLMtoZLV(str1, int(std::strlen(str1)), code);
  if (!code[0]) return;
  hanzi.PutString(3, uint16_t(prompt_line), uint8_t(help_color), uint8_t(PromptBkColor), "%s [ %s ]", text, code);
  dos::wait_key();
}

void trademarke() {
  char blank[77];
  std::memset(blank, ' ', 76);
  blank[76] = 0;
  put(3, blank);
}
