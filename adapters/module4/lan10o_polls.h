// How many times each wait of the lan10o module polls the adapter before it
// gives up. The figures are the hardware's and stay the defaults; a test that
// drives a part which never answers shortens the count it meets and puts it
// back when it ends.
#pragma once

#include <cstdint>

struct Lan10oPollCounts {
  std::uint32_t EngineStatus = 10;           // queue-engine status bits 8, 9 and 11, 10 ms apart
  std::uint32_t TransmitCompletion = 10000;  // a transmit CQE, 10 us apart
  std::uint32_t ReceiveCompletion = 500;     // a receive CQE, 10 us apart
  std::uint32_t EepromCommand = 100000;      // EEPROM controller busy bit, 10 us apart
  std::uint32_t MdioCompletion = 1000;       // a clause-45 frame's completion bit, 1 us apart
  std::uint32_t PhyCoreReset = 100;          // the 1-gigabit PHY's reset bit, one clause-22 read each
  std::uint32_t PhyFirmwareState = 600;      // the 10-gigabit PHY firmware's state, 10 ms apart
  std::uint32_t PhyHeartbeat = 10;           // heartbeat checks after the 10-gigabit script
  std::uint32_t PhyHeartbeatType9 = 11;      // heartbeat checks after the type-9 script, 100 ms apart
  std::uint32_t FlashCommand = 10000000;     // flash controller busy bit, 1 us apart
  std::uint32_t FlashWrite = 10000000;       // the part's write-in-progress bit (a status read each), 1 us apart
  std::uint32_t FlashFifo = 10000000;        // the controller's FIFO state, per preparation pass, 1 us apart
};

inline Lan10oPollCounts gLan10oPolls;
