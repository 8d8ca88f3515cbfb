#include "szlc_stats.h"

#include <cstdio>

int szlc_stats(int, char**) {
  std::fprintf(stderr, "szlc stats: not built yet\n");
  return 2;
}
