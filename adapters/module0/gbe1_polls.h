// How many times each wait of the gigabit module polls the controller, its
// flash, its EEPROM, its PHY or the other end of a mailbox before it gives up
// (or tries again before it fails). The figures are the hardware's and stay
// the defaults; a test that drives a part which never answers shortens the
// count it meets, so the give-up costs a few polls instead of seconds, and
// puts the figure back when it ends.
#pragma once

#include <cstdint>

struct Gbe1PollCounts {
  // ---- registers, EEPROM and OTP ----
  std::uint32_t IndirectAccess = 50;       // indirect register window done, 2 us apart
  std::uint32_t EepromDirectRead = 10000;  // EERD done, 5 us apart
  std::uint32_t EepromPatch = 100;         // the firmware lets go of the patch semaphore, 20 ms apart
  std::uint32_t ShadowRamWrite = 100;      // shadow-RAM write done, 5 us apart
  std::uint32_t OtpProgramming = 10;       // read-back, ready wait and write, until the value is there

  // ---- flash ----
  std::uint32_t FlaErase = 100000;           // FLA busy clear after an erase, 1 ms apart
  std::uint32_t FlashGrant = 10000;          // serial flash lines granted, 100 us apart
  std::uint32_t FlashOwnership = 10;         // NVM acquires before the flash is ours, 800 ms apart
  std::uint32_t SwSeqIdle = 5000;            // no cycle in progress, 1 us apart
  std::uint32_t SwSeqShortCycle = 5000;      // a read, program, status or ID cycle done, 1 us apart
  std::uint32_t SwSeqEraseCycle = 15000000;  // an erase cycle done, 1 us apart

  // ---- PHY and offloads ----
  std::uint32_t StrellPhyDetect = 1000;  // detections until the PHY is known, 1 ms apart
  std::uint32_t PlimsbyLoopback = 10;    // attempts of the loopback workaround
  std::uint32_t SaEngine = 1000;         // receive SA engine not busy, 100 us apart

  // ---- mailboxes ----
  std::uint32_t VfMailboxSend = 500;      // the PF acknowledges, 5 ms apart
  std::uint32_t VfMailboxReceive = 501;   // a message from the PF, 1 ms apart
  std::uint32_t PfMailboxReceive = 1000;  // a message from the VF, 1 ms apart
};

inline Gbe1PollCounts gGbe1Polls;
