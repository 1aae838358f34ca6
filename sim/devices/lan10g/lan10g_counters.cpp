// The statistics registers: every one clears when read, and a test puts a
// value in one (Lan10g::SetCounter) as frames passing would have left it.
#include <vector>

#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

// Each read once to clear. The first generation keeps a few at other
// offsets (0xCF00-0xCF68, the transmit per-queue drops at 0x6034) and lacks
// the later ones' per-class and per-queue extras.
std::vector<std::uint32_t> Lan10gCountersOf(Lan10gPersonality personality) {
  const bool first = personality == Lan10gPersonality::kDorran;
  std::vector<std::uint32_t> counters = {0x04000, 0x04004, 0x04008, 0x04010};
  for (std::uint32_t i = 0; i < 8; ++i) counters.push_back(0x03FA0 + 4 * i);
  counters.insert(counters.end(), {0x04034, 0x04038, 0x04040, 0x03F60, 0x03F68});
  if (first) {
    counters.insert(counters.end(), {0x0CF60, 0x0CF68});
  } else {
    counters.insert(counters.end(), {0x041A4, 0x041A8});
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    counters.insert(counters.end(), {0x03F00 + 4 * i, 0x03F20 + 4 * i});
    if (first) {
      counters.insert(counters.end(), {0x0CF00 + 4 * i, 0x0CF20 + 4 * i});
    } else {
      counters.insert(counters.end(), {0x04140 + 4 * i, 0x04160 + 4 * i});
    }
  }
  if (!first) {
    for (std::uint32_t i = 0; i < 8; ++i) counters.push_back(0x03240 + 4 * i);
  }
  for (std::uint32_t offset = 0x0405C; offset <= 0x04080; offset += 4) counters.push_back(offset);
  counters.insert(counters.end(), {0x04088, 0x0408C, 0x04090, 0x04094});
  for (std::uint32_t i = 0; i < 8; ++i) counters.push_back(0x03FC0 + 4 * i);
  counters.insert(counters.end(), {0x040A4, 0x040A8, 0x040AC, 0x040B0, 0x040B4, 0x040B8, 0x0CF90, 0x040C0, 0x040C4});
  for (std::uint32_t offset = 0x040D0; offset <= 0x040F4; offset += 4) counters.push_back(offset);
  counters.push_back(0x04120);
  for (std::uint32_t q = 0; q < 16; ++q) {
    counters.insert(counters.end(), {0x01030 + 0x40 * q, 0x06030 + 0x40 * q, 0x01034 + 0x40 * q});
    if (first) {
      counters.push_back(0x06034 + 0x40 * q);
    } else {
      counters.insert(counters.end(), {0x01038 + 0x40 * q, 0x08700 + 8 * q, 0x08704 + 8 * q, 0x01430 + 0x40 * q});
    }
  }
  return counters;
}

void AddLan10gCounterRows(std::vector<Register>& rows, const std::vector<std::uint32_t>& counters) {
  for (const std::uint32_t offset : counters) {
    rows.push_back({.name = "statistics", .offset = offset, .width = 4, .read_clears = 0xFFFFFFFF});
  }
}

}  // namespace sim
