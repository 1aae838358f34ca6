// How many times each wait of the 40-gigabit module polls before it gives
// up. The figures are the hardware's and stay the defaults; a test that
// drives a part which never answers shortens the count it meets.
#pragma once

#include <cstdint>

struct Lan40gModulePollCounts {
  std::uint32_t MdioBusy = 10;          // MDIO command done, 1 ms apart
  std::uint32_t GlobalResetDone = 600;  // global or core reset done, 100 ms apart
  std::uint32_t NvmEraseEvents = 2000;  // a module erase's completion event, 100 ms apart
  std::uint32_t ShadowRamWrite = 500;   // blank-mode SRCTL done, 10 us apart, before and after a write
  std::uint32_t NvmUpdateEvent = 2000;  // empty receives, 100 ms apart, before an NVM update is given up
  std::uint32_t FlashEraseBusy = 40000;  // whole-flash erase done, 10 ms apart
  std::uint32_t QueueSwitch = 100;       // a queue's status bit following its enable request, 5 ms apart
};

inline Lan40gModulePollCounts gLan40gModulePolls;
