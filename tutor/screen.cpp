#include "screen.h"

Driver graph_driver;
Screen graph_screen;

const ScrParaRow Screen::ScrPara[4] = {
    {640, 200, 8, 18, 0, 80, 12},  // CGA
    {640, 350, 8, 18, 4, 80, 21},  // EGA
    {720, 348, 8, 18, 2, 90, 21},  // Hercules
    {640, 480, 8, 18, 5, 80, 26},  // VGA
};

void Driver::Init(int16_t old_driver) {
  switch (old_driver) {
    case 1: graph_driver = 0; break;
    case 3: graph_driver = 1; break;
    case 7: graph_driver = 2; break;
    case 9: graph_driver = 3; break;
    default: break;  // any other adapter keeps the index it had (0 at start)
  }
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
