// The subset of the Borland graphics library the tutor draws with, over the
// emulated display memory of dos.h. Coordinates are pixels, (0,0) top left.
// On EGA/VGA the drawing goes through the sequencer map mask, as on the real
// card: restore it to 15 before drawing after direct plane writes. On CGA and
// Hercules every colour other than 0 draws white.
#pragma once
#include <cstdint>

namespace bgi {

enum Driver { DETECT = 0, CGA = 1, EGA = 3, HERCMONO = 7, VGA = 9 };
enum Mode { CGAHI = 4, EGAHI = 1, HERCMONOHI = 0, VGAHI = 2 };
enum Fill { EMPTY_FILL = 0, SOLID_FILL = 1, CLOSE_DOT_FILL = 11 };
enum PutOp { COPY_PUT = 0 };

// Fills the driver chosen on the command line (--display) and its highest mode.
void detectgraph(int* driver, int* mode);
// Enters the mode; `path` is the driver directory, which we do not need.
void initgraph(int* driver, int* mode, const char* path);
void closegraph();
bool graphics_on();

void setcolor(int color);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void setfillstyle(int pattern, int color);
void bar(int left, int top, int right, int bottom);   // corners included
void cleardevice();

// Saved screen areas: imagesize() bytes, filled by getimage, drawn by putimage;
// the screen text of the area goes with them.
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* buf);
void putimage(int left, int top, const void* buf, int op);
// Not in the Borland library: the area moved up or down so that its top is
// row `to_top`, as getimage and then putimage at (left, to_top) would move
// it, with the screen text, but in place.
void moveimage(int left, int top, int right, int bottom, int to_top);

int getmaxx();
int getmaxcolor();   // 15, or 1 on the two-colour displays
int getmaxy();

}  // namespace bgi
