// Start-up of graphics: display index, planar query and geometry per adapter.
#include "screen.h"

#include <gtest/gtest.h>

#include "platform/host.h"
#include "tutor_env.h"

namespace {

// Runs start-up for one display name after another in a single process and checks the driver
// index, the planar query, the screen geometry and the size the platform layer reports against a
// table row. Row order matters: "2" comes last, after "vga" and "9" have set index 3, so it passes
// only if start-up sets index 0 afresh.
TEST(ScreenTest, EachAdapterGetsItsIndexAndGeometry) {
  struct Case {
    const char* display;
    int index;
    bool planar;
    int16_t wide, high, top, cols;
  };
  for (const Case& c : {Case{"cga", 0, false, 640, 200, 0, 80}, Case{"ega", 1, true, 640, 350, 4, 80},
                        Case{"hercules", 2, false, 720, 348, 2, 90}, Case{"vga", 3, true, 640, 480, 5, 80},
                        Case{"9", 3, true, 640, 480, 5, 80},
                        // Another driver keeps index 0, even after another adapter ran.
                        Case{"2", 0, false, 640, 200, 0, 80}}) {
    SCOPED_TRACE(c.display);
    tutor_env::start(c.display);
    EXPECT_EQ(graph_driver.graph_driver, c.index);
    EXPECT_EQ(graph_driver.planar(), c.planar);
    EXPECT_EQ(graph_screen.ScrWide, c.wide);
    EXPECT_EQ(graph_screen.ScrHigh, c.high);
    EXPECT_EQ(graph_screen.CharTop, c.top);
    EXPECT_EQ(graph_screen.MaxCol, c.cols);
    EXPECT_EQ(graph_screen.CharHigh, 18);
    EXPECT_EQ(platform::screen_width(), c.wide);
    EXPECT_EQ(platform::screen_height(), c.high);
  }
}

}  // namespace
