#include "practice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "getkey.h"
#include "hanzi.h"
#include "screen.h"
#include "sound.h"
#include "szlv.h"
#include "weak.h"
#include "zlv_tabl.h"

const Prac_para Practice::prac_para[4] = {
    // left, top, wide, CharBkColor, CharColor1, CharColor2
    {6, 5, 70, 1, 0, 0},    // CGA
    {6, 10, 70, 15, 0, 9},  // EGA
    {6, 10, 80, 1, 0, 0},   // Hercules
    {6, 10, 70, 15, 0, 9},  // VGA
};

Window Practice::prac_win;
int16_t Prac_dz::level = 0;

namespace {

const Prac_drill kElements = {"字元练习：  F1 ～ 帮助；ESC ～ 退出", "字元输入速度",
                              "字元", 60, &User::zylx, Activity::Elements};
const Prac_drill kCharacters = {"单字练习：  F1 ～ 帮助；ESC ～ 退出", "单字输入速度",
                                "汉字", 60, &User::dzlx, Activity::Characters};
const Prac_drill kPhrases = {"词组练习：  F1 ～ 帮助；ESC ～ 退出", "词组输入速度",
                             "汉字", 30, &User::czlx, Activity::Phrases};

constexpr int kPhraseBytes = 40;  // a phrase of at most 20 characters

bool is_text(int v) { return v >= 0xA0 && v <= 0xFF; }

// The one-character elements of a key b..z, two bytes each into `out`
// (ZLV_ELEMENT_SIZE bytes); their number. The listing is cut where the
// element buffer ends, and entries of another length are no elements.
int Elements(char key, char* out) {
  char list[ZLV_ELEMENT_SIZE];
  const char code[2] = {key, 0};
  int n = fromZLVtoJNM3(code, list, sizeof list), found = 0;
  const char* r = list;
  for (int i = 0; i < n; i++, r += std::strlen(r) + 1)
    if (std::strlen(r) == 2) std::memcpy(out + 2 * found++, r, 2);
  return found;
}

// Whether the section of a letter b..z, as far as the phrase drill's
// buffer lists it, holds a phrase the drill can show.
bool HasPhrase(char letter, char* work) {
  const char code[2] = {letter, 0};
  int n = fromZLVtoJNM6(code, work, ZLV_SECTION_SIZE);
  const char* r = work;
  for (int i = 0; i < n; i++, r += std::strlen(r) + 1) {
    size_t len = std::strlen(r);
    if (len > 2 && len <= size_t(kPhraseBytes)) return true;
  }
  return false;
}

char* SectionBuffer() {
  char* work = static_cast<char*>(std::malloc(ZLV_SECTION_SIZE));
  if (!work) dos::fatal("Momory overflow!");
  return work;
}

}  // namespace

long ElapsedSeconds(const dos::time& start, const dos::time& end) {
  auto of_day = [](const dos::time& t) { return t.ti_hour * 3600L + t.ti_min * 60L + t.ti_sec; };
  long s = of_day(end) - of_day(start);
  return s < 0 ? s + 86400 : s;
}

int16_t Speed(long count, long k, long seconds) { return seconds ? int16_t(count * k / seconds) : 0; }

void Practice::Init() {
  dos::randomize();
  const Prac_para& p = prac_para[graph_driver.graph_driver];
  left = p.left;
  top = p.top;
  wide = p.wide;
  CharBkColor = p.CharBkColor;
  CharColor1 = p.CharColor1;
  CharColor2 = p.CharColor2;
}

template <class D>
void Practice::Run(D& drill, const Prac_drill& d) {
  count = 0;
  dos::time start, end;
  dos::gettime(&start);
  Record::Begin(d.activity);
  Init();
  prac_win.Init(int16_t((left - 1) * 8), int16_t(graph_screen.CharTop + (top - 2) * 18), int16_t(wide * 8),
                int16_t(graph_screen.CharHigh * 4), d.title);
  prac_win.Open();
  do {
    prac_win.Clear(1, 15);
    drill.SetPage();
  } while (drill.GetPage() != 1);
  prac_win.Close();
  dos::gettime(&end);
  const long seconds = ElapsedSeconds(start, end);
  int16_t speed = Speed(count, d.k, seconds);
  if (d.record && speed > user.*d.record) user.*d.record = speed;
  Record::End({seconds, count, -1, speed, speed});
  char message[81];
  std::snprintf(message, sizeof message, "您的速度是每分钟 %d 个%s", speed, d.unit);
  Report(d.result_title, message);
}

void Practice::Report(const char* title, const char* text) {
  Window w;
  w.Init(160, int16_t(graph_screen.CharTop + top * 18), 320, 72, title);
  w.Open();
  w.Clear(1, 15);
  w.Text(0, 12, 0, 15, text);
  w.Text(0, 42, int16_t(CharColor2), 15, "按任意键继续。");
  GetKey();
  w.Close();
}

void Practice::Line(int row, int colour) {
  hanzi.SetColor(uint8_t(colour));
  hanzi.SetBkColor(uint8_t(CharBkColor));
  hanzi.GotoXY(uint16_t(left), uint16_t(row));
}

void Practice::Mark(int i) {
  hanzi.WriteChinese(uint16_t(left + i), uint16_t(top + 1), uint8_t(CharColor2), uint8_t(CharBkColor), 0xA1, 0xF8);
}

int Practice::Leave() {
  hanzi.WriteChar(' ');
  hanzi.WriteChar(' ');
  return 1;
}

void Practice::Help(const char* text, const char* label) {
  Record::Help();
  trademarke();
  PromptZlv(text, label);
  trademarke();
}

// Committed text comes a character at a time, lead byte first, so only a
// lead byte and the trail byte after it make a character; a pair across
// two characters never answers the item.
int Practice::Answer(const char* item, const char* help, const char* label) {
  int lead = -1;
  for (;;) {
    int v = GetZlvKey();
    if (v == KEY_ESC) return Leave();
    if (v == KEY_F1) Help(help, label);
    if (!is_text(v)) {
      lead = -1;
    } else if (lead < 0) {
      lead = v;
    } else if (lead == uint8_t(item[0]) && v == uint8_t(item[1])) {
      hanzi.WriteChar(uint8_t(lead));
      hanzi.WriteChar(uint8_t(v));
      return 0;
    } else {
      const char wrong[2] = {char(lead), char(v)};
      Record::Wrong(wrong, 2);
      lead = -1;
    }
  }
}

// ---- element drill ----

void Prac_zy::Play() {
  Init();
  char elements[ZLV_ELEMENT_SIZE];
  for (char key = 'b'; key <= 'z'; key++) {
    if (Elements(key, elements)) continue;
    char text[41];
    std::snprintf(text, sizeof text, "码表的 %c 键没有字元。", key);
    Report("字元练习", text);
    return;
  }
  Run(*this, kElements);
}

// Keys come first, so elements of keys with few elements come up more
// often than those of crowded keys.
void Prac_zy::SetPage() {
  Line(top, CharColor1);
  for (int i = 0; i < wide; i += 2) {
    char elements[ZLV_ELEMENT_SIZE];
    int n = Elements(char('b' + dos::random(25)), elements);
    std::memcpy(buf + i, elements + 2 * dos::random(n), 2);
    hanzi.WriteChar(uint8_t(buf[i]));
    hanzi.WriteChar(uint8_t(buf[i + 1]));
  }
}

int Prac_zy::GetPage() {
  Line(top + 1, CharColor2);
  for (int i = 0; i < wide; i += 2) {
    const char item[3] = {buf[i], buf[i + 1], 0};
    Mark(i);
    Record::Ask(ItemKind::Element, item, 2);
    for (bool answered = false; !answered;) {
      int key = GetKey();
      if (key == KEY_ESC) return Leave();
      if (key == KEY_F1) Help(item, "※该字元的Zelvan是");
      if (key >= 'b' && key <= 'z') {
        char elements[ZLV_ELEMENT_SIZE];
        int n = Elements(char(key), elements);
        for (int e = 0; e < n && !answered; e++) answered = !std::memcmp(elements + 2 * e, item, 2);
      }
      // The drill passes wrong keys over; the record counts them.
      if (!answered && key > ' ' && key < 0x7F) {
        const char k = char(key);
        Record::Wrong(&k, 1);
      }
    }
    Record::Right();
    hanzi.WriteChar(uint8_t(item[0]));
    hanzi.WriteChar(uint8_t(item[1]));
    Sound::WarnSound();
    count++;
  }
  return 0;
}

// The weak-character drill runs as the drills here do.
template void Practice::Run<Prac_rz>(Prac_rz&, const Prac_drill&);

// ---- single-character drill ----

void Prac_dz::Play() { Run(*this, kCharacters); }

// Level 1 is rows 16 to 55 (3755 characters, the last five places of row
// 55 are empty), level 2 rows 56 to 87.
void Prac_dz::RandomCharacter(int i) {
  int k = level == 0 ? dos::random(3755) : dos::random(6763);
  if (level != 0 && k >= 3755) k += 5;
  buf[i] = char(0xB0 + k / 94);
  buf[i + 1] = char(0xA1 + k % 94);
}

void Prac_dz::SetPage() {
  Line(top, CharColor1);
  for (int i = 0; i < wide; i += 2) {
    RandomCharacter(i);
    hanzi.WriteChar(uint8_t(buf[i]));
    hanzi.WriteChar(uint8_t(buf[i + 1]));
  }
}

int Prac_dz::GetPage() {
  Line(top + 1, CharColor2);
  for (int i = 0; i < wide; i += 2) {
    const char item[3] = {buf[i], buf[i + 1], 0};
    Mark(i);
    Record::Ask(ItemKind::Character, item, 2);
    if (Answer(item, item, "※该单字的Zelvan是")) return 1;
    Record::Right();
    Sound::WarnSound();
    count++;
  }
  return 0;
}

// ---- phrase drill ----

void Prac_cz::Play() {
  Init();
  char* work = SectionBuffer();
  bool any = false;
  for (char letter = 'b'; letter <= 'z' && !any; letter++) any = HasPhrase(letter, work);
  std::free(work);
  if (!any) {
    Report("词组练习", "码表中没有可以练习的词组。");
    return;
  }
  Run(*this, kPhrases);
}

void Prac_cz::GetCZ(char* out) {
  char* work = SectionBuffer();
  const char code[2] = {char('b' + dos::random(25)), 0};
  int n = fromZLVtoJNM6(code, work, ZLV_SECTION_SIZE);
  out[0] = 0;
  if (n > 0) {
    const char* r = work;
    for (int skip = dos::random(n); skip > 0; skip--) r += std::strlen(r) + 1;
    size_t len = std::strlen(r);
    if (len > 2 && len <= size_t(kPhraseBytes)) std::memcpy(out, r, len + 1);
  }
  std::free(work);
}

// Phrases stand one space apart; the page ends at the first one that does
// not fit, even when a shorter one would.
void Prac_cz::SetPage() {
  Line(top, CharColor1);
  int i = 0;
  for (;;) {
    char phrase[kPhraseBytes + 1];
    do GetCZ(phrase);
    while (!phrase[0]);
    int len = int(std::strlen(phrase));
    if (i + len + 1 > wide) break;
    std::memcpy(buf + i, phrase, len + 1);
    hanzi.WriteString("%s", phrase);
    hanzi.WriteChar(' ');
    i += len + 1;
  }
  if (i < wide) buf[i] = 0;
}

int Prac_cz::GetPage() {
  Line(top + 1, CharColor2);
  for (int i = 0; i < wide && buf[i];) {
    const char* phrase = buf + i;
    int len = int(std::strlen(phrase));
    Record::Ask(ItemKind::Phrase, phrase, len);
    for (int d = 0; d < len; d += 2) {
      Mark(i + d);
      if (Answer(phrase + d, phrase, "※该词组的Zelvan是")) return 1;
    }
    Record::Right();
    hanzi.WriteChar(' ');
    Sound::WarnSound();
    count += len;
    i += len + 1;
  }
  return 0;
}
