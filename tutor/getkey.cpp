#include "getkey.h"

#include "platform/dos.h"

int GetKey() {
  int key = dos::getch();
  if (key == 0) return 256 + dos::getch();
  return key;
}
