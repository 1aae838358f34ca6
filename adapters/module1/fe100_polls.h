// How many times each wait of the 100-megabit module polls the controller or
// its EEPROM before it gives up. The figures are the hardware's and stay the
// defaults; a test that drives a part which never answers shortens the count
// it meets and puts it back when it ends.
#pragma once

#include <cstdint>

struct Fe100PollCounts {
  std::uint32_t CommandAccepted = 100;  // command byte cleared, 5 us apart
  std::uint32_t EepromReady = 200000;   // EEPROM data-out high after a command, 10 us apart
  std::uint32_t GeneralControl = 100;   // CU idle before general control bit 2 changes, 100 us apart
  std::uint32_t GeneralStatus = 1000;   // general status bit 6, 10 us apart
  std::uint32_t MdiReady = 100;         // MDI control ready bit, 20 us apart
  std::uint32_t LinkWait = 55;          // PHY link or auto-negotiation complete, 100 ms apart
};

inline Fe100PollCounts gFe100Polls;
