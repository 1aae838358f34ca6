// The fennick controller's external flash (MAC types 30-31, personality
// kFennick): an FLSW engine at 0x12048 (control), 0x1204C (data) and 0x12050
// (count), the same part on bit-banged lines at 0x1201C (clock 0, select 1,
// data in 2, data out 3; request 4 granted at once in 5), its JEDEC ID in
// 0x12068, the presence bits of 0x5BFC, FLA's protected bit 6 and size
// field 19:17, and the firmware-update register 0x12108 whose authenticator
// (`blocks/firmware_authenticator.h`, the flash's settings) answers a
// trigger (bit 31) with done (bit 29) some time later, with bit 30 for an
// image it rejects, or never; an image it accepts becomes the firmware
// (shadow-RAM word 0x10 takes the free-area pointer, word 0x40).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sim/devices/blocks/firmware_authenticator.h"
#include "sim/devices/flash_parts/flsw_engine.h"
#include "sim/devices/flash_parts/spi_part.h"

namespace sim {

struct Lan1gFennickFlashSetup {
  std::uint32_t size = 0x100000;  // a power of two from 64 KB
  bool protect = false;           // FLA bit 6: the firmware guards the flash
  std::array<std::uint8_t, 3> jedec_id = {0xEF, 0x40, 0x14};  // manufacturer, type, capacity
  // Control-register reads that see the engine busy after each step: a
  // real engine is never done at once, and software that waits for it is
  // not spinning.
  std::uint32_t busy_reads = 1;
};

// The memory of a flash gone, for the next one to hold its own in: a run
// that makes a flash per case saves the fresh pages of megabytes.
struct Lan1gFennickFlashStorage {
  std::vector<std::uint8_t> engine;
  std::vector<std::uint8_t> part;
  // The holder has made both memories blank (all 0xFF) again: a flash of
  // their size takes them as they are rather than erasing megabytes.
  bool blank = false;
};

struct Lan1gFennickFlash : AuthenticatorSettings {
  explicit Lan1gFennickFlash(const Lan1gFennickFlashSetup& setup, Lan1gFennickFlashStorage storage = {});
  // The memory, for another flash; this one holds none after.
  Lan1gFennickFlashStorage TakeStorage() { return {std::move(engine.memory()), std::move(part.memory())}; }

  Lan1gFennickFlashSetup setup;
  FlswEngine engine;  // its memory is the flash
  SpiPart part;       // the flash as the lines reach it (it takes the engine's memory while selected)
  bool eeprom_dump_failed = false;      // EEPROM control bit 26 reads clear
  bool second_bank = false;             // EEPROM control bit 25: the shadow RAM runs from bank 1
  // Observations (and the authenticator's `triggers`).
  std::uint32_t lines_cycles = 0;  // select cycles on the bit-banged lines

  std::uint32_t lines = 0;  // 0x1201C as software drove it
};

SpiPartRow Lan1gFennickFlashPartRow(const Lan1gFennickFlashSetup& setup);

}  // namespace sim
