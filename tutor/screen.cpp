#include "screen.h"

#include "platform/bgi.h"

Driver graph_driver;
Screen graph_screen;

const ScrParaRow Screen::ScrPara[4] = {
    {640, 200, 8, 18, 0, 80, 12},  // CGA
    {640, 350, 8, 18, 4, 80, 21},  // EGA
    {720, 348, 8, 18, 2, 90, 21},  // Hercules
    {640, 480, 8, 18, 5, 80, 26},  // VGA
};

// Any other adapter keeps the index it had (0 at start).
void Driver::Init(int16_t old_driver) {
  if (int index = platform::display_index(old_driver); index >= 0) graph_driver = int16_t(index);
}

void Screen::Init(int16_t driver) {
  const ScrParaRow& r = ScrPara[driver];
  ScrWide = r._ScrWide;
  ScrHigh = r._ScrHigh;
  CharWide = r._CharWide;
  CharHigh = r._CharHigh;
  CharTop = r._CharTop;
  MaxCol = r._MaxCol;
  MaxRaw = r._MaxRaw;
}

void StartGraphics() {
  int gd = bgi::DETECT, gm = 0;
  bgi::detectgraph(&gd, &gm);
  bgi::initgraph(&gd, &gm, "bgi");
  graph_driver.graph_driver = 0;
  graph_driver.Init(int16_t(gd));
  graph_screen.Init(graph_driver.graph_driver);
}
