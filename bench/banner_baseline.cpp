// The least a program must do to print the tool's version banner: the
// baseline for the start-up comparison.
#include <cstdio>

int main() {
  std::printf("\n%s%d.%d.%d.%d\n%s\n\n", "Arvane(R) Quilmet Version: ", 12, 0, 25, 1015,
              "Copyright (C) 2009 - 2026, Arvane Corporation.  All rights reserved.");
  return 0;
}
