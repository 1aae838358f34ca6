// How many times each wait of the core polls a part before it gives up (or
// tries again before it fails). The figures are the hardware's and stay the
// defaults; a test that drives a part which never answers shortens the count
// it meets, so the give-up costs a few polls instead of seconds, and puts the
// figure back when it ends. Not for callers of the library.
#pragma once

#include <cstdint>

struct HwlPollCounts {
  // FLSW register interface.
  std::uint32_t FlswReady = 10000000;  // control-register reads, 1 us apart: about ten seconds

  // SPI parts on bit-banged lines and the flash window.
  std::uint32_t SerialFlashErase = 100;     // status reads, 100 ms apart
  std::uint32_t SerialFlashProgram = 1000;  // status reads, 5 us apart
  std::uint32_t WindowByteWrites = 25;      // writes of one byte through the window until it reads back

  // Parallel parts.
  std::uint32_t ToggleReadPairs = 1000;     // read pairs until bit 6 stops toggling, 10 us apart
  std::uint32_t ChipEraseToggles = 100000;  // toggle polls of a chip erase, 50 us apart
  std::uint32_t BlockErases = 10;           // 20h 20h erases until every byte reads erased
  std::uint32_t BytePrograms = 25;          // program-and-verify cycles of one byte (command 40h)
  std::uint32_t PageToggles = 100;          // toggle polls after a page is loaded
  std::uint32_t PageVerifies = 10;          // verify passes of a page
  std::uint32_t ByteToggles = 200;          // toggle polls after a byte is programmed (A0h), 50 us apart
  std::uint32_t ByteReadBacks = 25;         // read-backs of that byte, 50 us apart

  // Any flash image.
  std::uint32_t ImageErases = 10;  // erases of the image until one succeeds

  // The PCI buses.
  std::uint32_t BusWalks = 5;  // walks of the buses until one finds a function
};

inline HwlPollCounts gHwlPolls;
