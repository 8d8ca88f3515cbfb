#include "weak.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "hanzi.h"
#include "platform/dos.h"
#include "record.h"
#include "screen.h"

// A quarter of each page, or near it, comes from characters the learner
// has not met.
const Weak_para Prac_rz::weak_para[4] = {
    {9},   // CGA
    {9},   // EGA
    {10},  // Hercules
    {9},   // VGA
};
const int Prac_rz::kWeakPool = 50;
const int Prac_rz::kUnseenPool = 40;

namespace {

const Prac_drill kWeak = {"弱字练习：  F1 ～ 帮助；ESC ～ 退出", "弱字输入速度", "汉字", 60, nullptr,
                          Activity::Weak};

bool InLevel(uint8_t a, uint8_t b, bool level2) {
  if (b < 0xA1 || b > 0xFE || a < 0xB0) return false;
  if (a < 0xD7 || (a == 0xD7 && b <= 0xF9)) return true;
  return level2 && a <= 0xF7;
}

// The place in the 94 x 94 table of the character at offset i.
size_t Place(const std::string& chars, size_t i) {
  return size_t(uint8_t(chars[i]) - 0xA1) * 94 + size_t(uint8_t(chars[i + 1]) - 0xA1);
}

}  // namespace

const std::string& Prac_rz::Frequent(bool level2) {
  static std::string lists[2];
  static bool made = false;
  if (!made) {
    made = true;
    std::vector<long> uses(94 * 94);
    std::string why;
    if (std::FILE* f = dos::open_text(dos::data_path("testtext.txt"), dos::kTextLimit, why)) {
      for (int a; (a = std::fgetc(f)) != EOF;) {
        if (a < 0xA0) continue;
        const int b = std::fgetc(f);
        if (b == EOF) break;
        if (InLevel(uint8_t(a), uint8_t(b), true)) uses[size_t(a - 0xA1) * 94 + size_t(b - 0xA1)]++;
      }
      std::fclose(f);
    }
    std::vector<int> order;
    for (int k = 0; k < 94 * 94; ++k)
      if (uses[size_t(k)]) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return uses[size_t(x)] > uses[size_t(y)]; });
    for (int k : order) {
      const char c[2] = {char(0xA1 + k / 94), char(0xA1 + k % 94)};
      if (InLevel(uint8_t(c[0]), uint8_t(c[1]), false)) lists[0].append(c, 2);
      lists[1].append(c, 2);
    }
  }
  return lists[level2 ? 1 : 0];
}

void Prac_rz::Play() {
  seen_ = Record::Seen();
  Run(*this, kWeak);
}

void Prac_rz::SetPage() {
  const bool level2 = level != 0;
  const int n = wide / 2;
  const std::vector<ItemRow> weak = Record::Weakest(ItemKind::Character, size_t(kWeakPool), level2);
  double total = 0;
  for (const ItemRow& r : weak) total += r.weakness;

  // The most frequent characters neither seen nor offered yet.
  std::string fresh;
  const std::string& frequent = Frequent(level2);
  for (size_t i = 0; i + 1 < frequent.size() && fresh.size() < 2 * size_t(kUnseenPool); i += 2)
    if (!seen_[Place(frequent, i)]) fresh += frequent.substr(i, 2);
  const int unseen_slots = weak.empty() ? n : std::min<int>(weak_para[graph_driver.graph_driver].unseen, n);
  for (int k = 0; k < n; ++k) {
    const int i = 2 * k;
    if (k < unseen_slots && !fresh.empty()) {
      const size_t at = 2 * size_t(dos::random(int(fresh.size() / 2)));
      buf[i] = fresh[at];
      buf[i + 1] = fresh[at + 1];
      seen_[Place(fresh, at)] = true;
      fresh.erase(at, 2);
    } else if (total > 0) {
      // By weakness: the weaker, the more often.
      double r = dos::rand() / 32768.0 * total;
      size_t j = 0;
      while (j + 1 < weak.size() && (r -= weak[j].weakness) >= 0) ++j;
      buf[i] = weak[j].text[0];
      buf[i + 1] = weak[j].text[1];
    } else {
      RandomCharacter(i);
    }
  }
  for (int k = n - 1; k > 0; --k) {
    const int j = dos::random(k + 1);
    std::swap(buf[2 * k], buf[2 * j]);
    std::swap(buf[2 * k + 1], buf[2 * j + 1]);
  }
  Line(top, CharColor1);
  for (int i = 0; i < 2 * n; ++i) hanzi.WriteChar(uint8_t(buf[i]));
}
