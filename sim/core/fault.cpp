#include "sim/core/fault.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

void MachineFault(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "quilmet: simulated machine: %s\n", message.c_str());
  std::abort();
}

}  // namespace sim
