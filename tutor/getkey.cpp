#include "getkey.h"

#include "platform/dos.h"

int GetKey() {
  int key = dos::getch();
  if (key == 0) return KEY_EXTENDED + dos::getch();
  return key;
}
