/*
 * Shows an article one page at a time and has the learner copy it, then turns the bytes typed and
 * the bytes wrong into scores. TestZlv sets the page up, opens the article file, and loads and
 * plays one article per run until the answer is not "y". Within a run each page is walked twice
 * over text_buff from the same position: SetTextPage draws the text rows, then GetTextPage reads
 * the keys into the rows between them. Both walks share text_point and must break rows alike, and
 * both rely on the "^" that LoadText puts after the text.
 */
#include "testzlv.h"

#include <cctype>

#include "clearbox.h"
#include "getkey.h"
#include "hanzi.h"
#include "platform/dos.h"
#include "practice.h"
#include "record.h"
#include "screen.h"
#include "sound.h"
#include "szlv.h"
#include "user.h"

// Indexed by the graphics driver number, so the order of the rows matters. The widest page, 3 to
// 88, has 86 columns, which the 100 bytes of str in GetTextLine must hold.
const Test_para Zlvtest::TestPara[4] = {
    // WinLeft, WinTop, WinRight, WinBottom, CharBkColor, CharColor1, CharColor2, CharColor3
    {3, 4, 78, 9, 1, 0, 0, 1},     // CGA
    {3, 4, 78, 17, 15, 0, 9, 15},  // EGA
    {3, 4, 88, 17, 1, 0, 0, 1},    // Hercules
    {3, 4, 78, 23, 15, 0, 9, 15},  // VGA
};

int16_t Zlvtest::WinLeft, Zlvtest::WinTop, Zlvtest::WinRight, Zlvtest::WinBottom;
int16_t Zlvtest::WinWide, Zlvtest::WinHigh, Zlvtest::WinLines;
int16_t Zlvtest::CharBkColor, Zlvtest::CharColor1, Zlvtest::CharColor2, Zlvtest::CharColor3;
std::FILE* Zlvtest::text_fp;
char Zlvtest::text_buff[20001];
int Zlvtest::text_point, Zlvtest::art_len, Zlvtest::art_num, Zlvtest::count, Zlvtest::error_count;

namespace {

// One less than text_buff holds, which leaves room for the end mark.
constexpr int kArticleBytes = 20000;

// Function key codes lie above 0xFF, so they do not pass for half a character.
bool is_text(int v) { return v >= 0xA0 && v <= 0xFF; }

// Goes through uint8_t because a plain char may be signed, and the comparisons with 0xA0 would
// then fail.
uint8_t at(int i) { return uint8_t(Zlvtest::text_buff[i]); }

// Bytes a walk over the text takes at position i: a character and a line
// end ("\r" and its "\n") take two.
int step(int i) { return at(i) >= 0xA0 || at(i) == '\r' ? 2 : 1; }

void spaces(int column, int row, int n) {
  for (int k = 0; k < n; k++)
    hanzi.WriteEnglish(uint16_t(column + k), uint16_t(row), uint8_t(Zlvtest::CharColor2),
                       uint8_t(Zlvtest::CharBkColor), ' ');
}

}  // namespace

void Zlvtest::Init(int driver) {
  const Test_para& p = TestPara[driver];
  WinLeft = p.WinLeft;
  WinTop = p.WinTop;
  WinRight = p.WinRight;
  WinBottom = p.WinBottom;
  CharBkColor = p.CharBkColor;
  CharColor1 = p.CharColor1;
  CharColor2 = p.CharColor2;
  CharColor3 = p.CharColor3;
  // Both edges belong to the page, hence the 1: columns 3 to 78 make 76.
  WinWide = int16_t(WinRight - WinLeft + 1);
  WinHigh = int16_t(WinBottom - WinTop + 1);
  // A text row and its input row form a pair: rows 4 to 23 are 20 rows, so 10 text rows a page.
  WinLines = int16_t(WinHigh / 2);
}

void Zlvtest::TestZlv() {
  Init(graph_driver.graph_driver);
  InitTest();
  Window w;
  OpenPage(w, "综合测试：  F1 ～ 帮助；ESC ～ 退出");
  // Loading inside the loop draws an article anew for every run.
  do art_len = LoadText();
  while (PlayText() == 'y');
  w.Close();
  CloseTest();
}

void Zlvtest::OpenPage(Window& w, const char* title) {
  const Screen& s = graph_screen;
  w.Init(int16_t((WinLeft - 1) * s.CharWide), int16_t((WinTop - 1) * s.CharHigh + s.CharTop),
         int16_t(s.CharWide * WinWide), int16_t(s.CharHigh * WinHigh), title);
  w.Open();
}

void Zlvtest::ClearPage() {
  const Screen& s = graph_screen;
  int16_t x = int16_t((WinLeft - 1) * s.CharWide), y = int16_t((WinTop - 1) * s.CharHigh + s.CharTop);
  ClearBox(x, y, int16_t(x + s.CharWide * WinWide - 1), int16_t(y + s.CharHigh * WinHigh - 1), 1, CharBkColor);
}

// Reads the number of articles that follows the first "$" in the file; LoadText picks among that
// many.
void Zlvtest::InitTest() {
  ClearPage();
  const char* path = dos::data_path("testtext.txt");
  std::string why;
  text_fp = dos::open_text(path, dos::kTextLimit, why);
  if (!text_fp) dos::fatal_file(path, why, "Error: cannot open file testtext.txt!");
  int c;
  while ((c = std::fgetc(text_fp)) != EOF && c != '$') {
  }
  art_num = 0;
  if (c == '$' && std::fscanf(text_fp, "%d", &art_num) != 1) art_num = 0;
}

void Zlvtest::CloseTest() { std::fclose(text_fp); }

// Every "#" is a mark, also one inside a text; one without a number is
// passed over.
int Zlvtest::LoadText() {
  const int code = dos::random(art_num);
  std::rewind(text_fp);
  bool found = false;
  for (int c; !found && (c = std::fgetc(text_fp)) != EOF;) {
    int number;
    // A failed number leaves the character that stopped it unread, so in "##5" the second "#" is
    // still seen as a mark.
    found = c == '#' && std::fscanf(text_fp, "%d", &number) == 1 && number == code;
  }
  int n = 0;
  // Without a matching mark nothing is read, and the article is just its end mark.
  for (int c = found ? std::fgetc(text_fp) : EOF; c != EOF && c != '^' && n < kArticleBytes; c = std::fgetc(text_fp))
    text_buff[n++] = char(c);
  // A character or line end cut off by the end would take the end mark
  // with it, and the walks would run on past the text.
  int whole = 0;
  while (whole < n && whole + step(whole) <= n) whole += step(whole);
  // whole is at most 20000, the last index of text_buff.
  text_buff[whole] = '^';
  return whole;
}

int Zlvtest::PlayText() {
  count = error_count = 0;
  dos::time start, end;
  dos::gettime(&start);
  Record::Begin(Activity::Comprehensive);
  // Start of the page in text_buff; text_point is set back to it between drawing and typing.
  int page = 0;
  for (bool ended = false, esc = false; !ended && !esc;) {
    text_point = page;
    ClearPage();
    hanzi.SetColor(uint8_t(CharColor1));
    hanzi.SetBkColor(uint8_t(CharBkColor));
    ended = SetTextPage();
    int next = text_point;
    text_point = page;
    hanzi.SetColor(uint8_t(CharColor2));
    esc = GetTextPage();
    page = next;
  }
  dos::gettime(&end);
  long seconds = ElapsedSeconds(start, end);
  int16_t speed = Speed(count, 30, seconds), cj = Speed(count - error_count, 30, seconds);
  // Esc before the first character leaves count at 0, which must not be divided by. With 200 bytes
  // typed and 10 wrong this gives 95.
  double accuracy = count ? (count - error_count) * 100.0 / count : 0;
  // Esc also leads here, so a run broken off is scored on what was typed and can set a new best.
  if (cj > user.zhcs) user.zhcs = cj;
  Record::End({seconds, count - error_count, error_count, speed, cj});

  Window w;
  OpenResult(w);
  char line[81];
  std::snprintf(line, sizeof line, "您的速度是每分钟 %d 个汉字", speed);
  w.Text(0, 0, 0, 15, line);
  std::snprintf(line, sizeof line, "您的正确率为 %5.2f％", accuracy);
  w.Text(0, 18, 0, 15, line);
  std::snprintf(line, sizeof line, "您的有效速度为 %d 个汉字", cj);
  w.Text(0, 36, 0, 15, line);
  return AskAgain(w, 54);
}

void Zlvtest::OpenResult(Window& w) {
  w.Init(160, int16_t(WinBottom * 18 + graph_screen.CharTop - 80), 320, 72, "测试成绩");
  w.Open();
  w.Clear(1, 15);
}

int Zlvtest::AskAgain(Window& w, int16_t y) {
  w.Text(0, y, CharColor2, 15, "再进行一次测试(Y/N)?");
  int key = GetKey();
  w.Close();
  // tolower is defined only for byte values and EOF, so larger key codes are returned unchanged.
  return key < 256 ? std::tolower(key) : key;
}

// When the text ends exactly with the last row, the mark is not met yet and 0 is returned; the
// page after it is empty and passes without a key.
int Zlvtest::SetTextPage() {
  for (int line = 0; line < WinLines; line++)
    if (SetTextLine(line)) return 1;
  return 0;
}

int Zlvtest::GetTextPage() {
  // Past the end of the text each remaining row returns 0 at once, so the loop simply runs out.
  for (int line = 0; line < WinLines; line++)
    if (GetTextLine(line)) return 1;
  return 0;
}

// A row that no line end ends earlier breaks where the next character
// would pass the page: 75 or 76 columns of a 76-column page.
int Zlvtest::SetTextLine(int line) {
  hanzi.GotoXY(uint16_t(WinLeft), uint16_t(WinTop + 2 * line));
  int po_x = 0;
  do {
    uint8_t c = at(text_point);
    if (c == '^') return 1;
    if (c == '\r') {
      text_point += 2;
      return 0;
    }
    for (int k = 0; k < step(text_point); k++) hanzi.WriteChar(at(text_point + k));
    po_x += step(text_point);
    text_point += step(text_point);
  } while (po_x < WinWide - 1);
  return 0;
}

// Walks the row as SetTextLine drew it, so that what is typed stands under
// the text. str holds what was typed in each column passed, for Backspace.
int Zlvtest::GetTextLine(int line) {
  const int row = WinTop + 2 * line + 1;
  uint8_t str[100];
  int po_x = 0;
  do {
    const int c = WinLeft + po_x;
    const uint8_t t = at(text_point);
    if (t == '^') return 0;
    if (t == '\r') {
      text_point += 2;
      return 0;
    }
    // Not added to count, so spaces earn no speed; the Backspace branch leaves them out in the
    // same way.
    if (t == ' ') {  // filled in without a key
      str[po_x++] = ' ';
      text_point++;
      continue;
    }
    const bool chinese = t >= 0xA0;
    const int width = chinese ? 2 : 1;
    Record::Ask(ItemKind::Character, &text_buff[text_point], width);
    // 256 is no text byte, so the first byte typed cannot complete a pair.
    int prev = 256, v;
    if (chinese) {
      hanzi.WriteChinese(uint16_t(c), uint16_t(row), uint8_t(CharColor2), uint8_t(CharBkColor), 0xA1, 0xF8);
      // Ends on two text bytes in a row, or on Backspace unless the row is still empty, so earlier
      // rows cannot be reopened. Any other key replaces prev and breaks a pair already begun.
      for (v = GetZlvKey(); !(v == KEY_BS && po_x > 0) && !(is_text(prev) && is_text(v)); v = GetZlvKey()) {
        if (v == KEY_ESC) {
          spaces(c, row, 2);
          return 1;
        }
        if (v == KEY_F1) {
          Record::Help();
          const char item[3] = {char(t), char(at(text_point + 1)), 0};
          trademarke();
          PromptZlv(item, "※该字的Zelvan是");
          trademarke();
        }
        prev = v;
      }
    } else {
      hanzi.WriteEnglish(uint16_t(c), uint16_t(row), uint8_t(CharColor2), uint8_t(CharBkColor), 0x1E);
      // Takes a single byte from 0x21 to 0x9F; a space or a byte of a Chinese character is ignored
      // and the cursor waits on.
      for (v = GetZlvKey(); !(v == KEY_BS && po_x > 0) && !(v >= 0x21 && v <= 0x9F); v = GetZlvKey()) {
        if (v == KEY_ESC) {
          spaces(c, row, 1);
          return 1;
        }
      }
    }
    if (v == KEY_BS) {
      // Takes back exactly what the last column's character added; the
      // cursor then stands on it again.
      spaces(c, row, 2);
      // The width comes from what was typed: Chinese input stores only bytes from 0xA0 up, the
      // other kind only bytes below.
      const int back = str[po_x - 1] >= 0xA0 ? 2 : 1;
      po_x -= back;
      text_point -= back;
      if (at(text_point) != ' ') {
        count -= back;
        // Repeats the test that judged the character when it was typed. Taking back a wrong
        // Chinese character after 10 bytes with 2 errors leaves 8 and 0.
        bool wrong = str[po_x] != at(text_point) || (back == 2 && str[po_x + 1] != at(text_point + 1));
        if (wrong) error_count -= back;
      }
      continue;
    }
    const uint8_t typed[2] = {uint8_t(chinese ? prev : v), uint8_t(v)};
    const bool right = typed[0] == t && (!chinese || typed[1] == at(text_point + 1));
    const uint8_t colour = uint8_t(right ? CharColor2 : CharColor3), background = uint8_t(right ? CharBkColor : 0);
    if (chinese) hanzi.WriteChinese(uint16_t(c), uint16_t(row), colour, background, typed[0], typed[1]);
    else hanzi.WriteEnglish(uint16_t(c), uint16_t(row), colour, background, typed[0]);
    if (right) {
      Record::Right();
      Sound::WarnSound();
    } else {
      Record::Wrong(reinterpret_cast<const char*>(typed), width);
      // Counts the full width even if just one of the two bytes differs, in the same unit as
      // count, so that their difference is the bytes typed right.
      error_count += width;
    }
    for (int k = 0; k < width; k++) str[po_x + k] = typed[k];
    count += width;
    text_point += width;
    po_x += width;
  } while (po_x < WinWide - 1);
  return 0;
}
