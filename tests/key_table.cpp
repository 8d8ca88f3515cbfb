// Prints the key table of platform/keys.h as JSON for the browser's tests:
// the named keys with F1 to F10, and the keypad without Num Lock.
#include <cstdio>

#include "platform/keys.h"

int main() {
  std::printf("{\"named\": [\n");
  for (const NamedKey& k : kNamedKeys)
    std::printf("  {\"token\": \"%s\", \"code\": %d, \"browser\": \"%s\", \"shift\": %s},\n", k.token, k.code,
                k.browser, k.shift ? "true" : "false");
  for (int n = 1; n <= 10; ++n)
    std::printf("  {\"token\": \"f%d\", \"code\": %d, \"browser\": \"F%d\", \"shift\": false}%s\n", n,
                KEY_F1 + n - 1, n, n < 10 ? "," : "");
  std::printf("],\n\"keypad\": [");
  for (int i = 0; i < 10; ++i) std::printf("%d%s", kKeypad[i], i < 9 ? ", " : "");
  std::printf("],\n\"keypadPoint\": %d}\n", kKeypadPoint);
}
