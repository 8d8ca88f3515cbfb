#include "face.h"

#include "getkey.h"
#include "screen.h"
#include "window.h"

const FaceLocate face_locate[4] = {
    {160, 34, 320, 132, 0, 0},    // CGA
    {160, 109, 320, 132, 13, 9},  // EGA
    {200, 108, 320, 132, 0, 0},   // Hercules
    {160, 174, 320, 132, 13, 9},  // VGA
};

void face() {
  const FaceLocate& f = face_locate[graph_driver.graph_driver];
  Window w;
  w.Init(int16_t(f.x0), int16_t(f.y0), int16_t(f.wi), int16_t(f.hi), "");
  w.Open();
  w.Clear(1, 15);
  const char* blank = "                             ";  // 29 blanks
  const struct {
    int16_t y;
    bool first;
    const char* text;
  } lines[] = {
      {8, true, "V e l m o r a      V8.0.0"},
      {28, false, "Zelvan发明人: Orsand"},
      {48, false, "软件设计:     Belcor"},
      {68, false, blank},
      {88, false, blank},
      {108, false, "按任意键继续......"},
  };
  for (const auto& l : lines) w.Text(8, l.y, int16_t(l.first ? f.color1 : f.color2), 15, l.text);
  GetKey();
}
