// The pick list on lists the program does not have: ten items in four rows,
// fewer items than rows, two items in two rows.
#include "gen_menu.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "tutor_env.h"

namespace {

const char* const kItems[10] = {"item0", "item1", "item2", "item3", "item4",
                                "item5", "item6", "item7", "item8", "item9"};

struct Ran {
  int result;
  std::vector<std::string> rows;   // "text colour/background" per row from the top
};

// A list at column 11, pixel row 100, 6 columns wide, run on `keys`.
Ran Pick(int n, int16_t size, int selected, const std::string& keys) {
  tutor_env::start("vga", keys);
  Gen_menu list;
  list.Init(11, 100, kItems, n, size, 6, selected);
  Ran r{list.Play(), {}};
  std::istringstream dump(platform::text_dump());
  for (std::string y, col, c, bc, text; std::getline(dump, y, '\t') && std::getline(dump, col, '\t') &&
                                         std::getline(dump, c, '\t') && std::getline(dump, bc, '\t') &&
                                         std::getline(dump, text);)
    r.rows.push_back(text + " " + c + "/" + bc);
  return r;
}

const std::string kOn = " 14/5", kOff = " 0/14";

TEST(GenMenu, TenItemsInFourRows) {
  const struct {
    const char* what;
    int selected;
    std::string keys;
    int result;
    std::vector<std::string> rows;
  } cases[] = {
      {"selection in view, last row", 6, "<enter>", 6,
       {"item3" + kOff, "item4" + kOff, "item5" + kOff, "item6" + kOn}},
      {"Down on the last row scrolls", 6, "<down><enter>", 7,
       {"item4" + kOff, "item5" + kOff, "item6" + kOff, "item7" + kOn}},
      {"Up on the first row scrolls back", 6, "<up><up><up><up><enter>", 2,
       {"item2" + kOn, "item3" + kOff, "item4" + kOff, "item5" + kOff}},
      {"Up on item 0 does nothing", 0, "<up><up><enter>", 0,
       {"item0" + kOn, "item1" + kOff, "item2" + kOff, "item3" + kOff}},
      {"Down on the last item does nothing", 9, "<down><down><enter>", 9,
       {"item6" + kOff, "item7" + kOff, "item8" + kOff, "item9" + kOn}},
      {"other keys do nothing", 1, "<left><right><pgdn>x<space><enter>", 1,
       {"item0" + kOff, "item1" + kOn, "item2" + kOff, "item3" + kOff}},
      {"Esc gives -1 whatever is selected", 6, "<down><esc>", -1,
       {"item4" + kOff, "item5" + kOff, "item6" + kOff, "item7" + kOn}},
  };
  for (const auto& c : cases) {
    Ran r = Pick(10, 4, c.selected, c.keys);
    EXPECT_EQ(c.result, r.result) << c.what;
    EXPECT_EQ(c.rows, r.rows) << c.what;
  }
}

TEST(GenMenu, TwoItemsInTwoRowsNeverScroll) {
  Ran r = Pick(2, 2, 1, "<down><down><up><up><up><down><enter>");
  EXPECT_EQ(1, r.result);
  EXPECT_EQ((std::vector<std::string>{"item0" + kOff, "item1" + kOn}), r.rows);
}

// Rows below the last item keep the yellow fill; the frame is the edge
// colour inside two rows of light red.
TEST(GenMenu, FewerItemsThanRowsAndTheFrame) {
  Ran r = Pick(2, 4, 0, "<enter>");
  EXPECT_EQ((std::vector<std::string>{"item0" + kOn, "item1" + kOff}), r.rows);
  const int x = 80, right = 80 + 48, top = 100, bottom = 100 + 4 * 18;
  EXPECT_EQ(14, platform::pixel(x, top + 3 * 18 + 9));
  EXPECT_EQ(14, platform::pixel(right - 1, bottom - 1));
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(12, platform::pixel(x - d, top + 5)) << d;   // the edge colour of VGA, then light red
    EXPECT_EQ(12, platform::pixel(right - 1 + d, bottom - 1 + d)) << d;
  }
  EXPECT_NE(12, platform::pixel(right + 3, bottom + 3));
}

}  // namespace
