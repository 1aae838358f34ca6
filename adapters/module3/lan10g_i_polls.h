// How many times each wait of the 10-gigabit module's own polls the
// controller before it gives up and goes on. The figures are the hardware's
// and stay the defaults; a test that drives a bit which never clears
// shortens the count it meets and puts the figure back when it ends. The
// shared code's waits keep theirs in its own struct (lan10g_polls.h).
#pragma once

#include <cstdint>

struct Lan10gModulePollCounts {
  std::uint32_t LinkReset = 10;
  // secondary buffer: dorran's busy bit 23 cleared, 10 us apart; the later
  // MACs' transmit part ready (bit 31), 1 us apart
  std::uint32_t SecondaryBufferBusy = 10;
  std::uint32_t SecondaryBufferReady = 100;  // dorran's and velnik's CTRL bit 3 cleared after the reset, 1 us apart
  // flash
  std::uint32_t FlashGrant = 10000;   // FLA's grant (bit 5) after software's request for the lines, 100 us apart
  std::uint32_t FlashErase = 100000;  // orvik's FLA busy bit cleared after a whole-flash erase, 1 ms apart
  // orvik's firmware authenticating an updated module, 200 ms apart (5 s;
  // 50 s on a virtual function)
  std::uint32_t FirmwareAuthentication = 25;
  std::uint32_t FirmwareAuthenticationVf = 250;
  // an IPsec table command (bit 30 or 31 of 0x8900/0x8E00) completed, 10 us apart
  std::uint32_t IpsecCommand = 10000;
  // a VF's message in the parent's mailbox cause bits, 5 ms apart
  std::uint32_t PfMailboxReceive = 1000;
  // a queue's enable (bit 25) read back set after software sets it, 1 ms
  // apart: a virtual function's, and the physical function's the same
  std::uint32_t VfQueueEnable = 500;
  // a virtual function's stop lets its queues settle: one wait of this many ms
  std::uint32_t VfStopSettleMs = 500;
  // a virtual function's mailbox: its parent's acknowledgement, 5 ms apart,
  // and a message from its parent, 1 ms apart
  std::uint32_t VfMailboxAck = 1000;
  std::uint32_t VfMailboxMessage = 5001;
};

inline Lan10gModulePollCounts gLan10gModulePolls;
