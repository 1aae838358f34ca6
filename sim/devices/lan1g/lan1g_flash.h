// The flash fitted beside a gigabit controller (not the chipset's): a
// parallel or SPI part, reached through a memory BAR or the register
// window, the I/O window at 0x80000 + offset, and the SPI part's lines in
// the flash access register FLA (0x1C).
#pragma once

#include <cstdint>
#include <optional>

#include "sim/devices/blocks/fla_lines.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/devices/flash_parts/spi_part.h"

namespace sim {

// Where the flash window shows.
enum class Lan1gFlashPlace : std::uint8_t {
  kBar1,            // the second memory resource (most families)
  kBar4,            // after the MSI-X BAR: the third memory resource (MAC types 16, 17, 25, 26, 32)
  kRegisterWindow,  // memory BAR 0 at 0x20000 (MAC types 27 on), shown by the presence bits
};

namespace lan1g_flash {
constexpr std::uint32_t kFla = 0x001C;
constexpr std::uint32_t kFlaClock = fla_lines::kClock;
constexpr std::uint32_t kFlaSelect = fla_lines::kSelect;
constexpr std::uint32_t kFlaDataIn = fla_lines::kToPart;
constexpr std::uint32_t kFlaDataOut = fla_lines::kFromPart;
constexpr std::uint32_t kFlaRequest = fla_lines::kRequest;
constexpr std::uint32_t kFlaGrant = fla_lines::kGrant;
constexpr std::uint32_t kFlaProtected = fla_lines::kBit6;
constexpr std::uint32_t kFlaSizeShift = 17;  // bits 19:17
constexpr std::uint32_t kFlaBusy = fla_lines::kBusy;
constexpr std::uint32_t kFlaErase = fla_lines::kErase;
constexpr FlaLayout kFlaLayout{.offset = kFla, .size_shifts = {kFlaSizeShift, 0}};
constexpr std::uint32_t kTrevantPresence = 0x5BBC;
constexpr std::uint32_t kPresence = 0x5BFC;
constexpr std::uint32_t kPresenceBit = 0x100;
constexpr std::uint32_t kWindowOffset = 0x20000;
constexpr std::uint32_t kIoFlash = 0x80000;        // I/O window addresses from here reach the flash
// MAC type 4: the SPI lines in extended control (clock bit 6, select bit
// 7, enabled by bit 4) and device control (to the part bit 19, from it bit 18).
constexpr std::uint32_t kLomreyClock = 0x40;
constexpr std::uint32_t kLomreySelect = 0x80;
constexpr std::uint32_t kLomreyEnable = 0x10;
constexpr std::uint32_t kLomreyDataIn = 0x80000;
constexpr std::uint32_t kLomreyDataOut = 0x40000;
constexpr std::uint32_t kWritesEnabled = 0x20;     // EEPROM control bits 5:4 = 10b
constexpr std::uint32_t kWriteEnableMask = 0x30;
}  // namespace lan1g_flash

// The flash's switches and faults: FLA's (bit 6 protection, the size
// field bits 19:17; writes_ignored covers the windows too) and the place.
struct Lan1gFlashSwitches : FlaSwitches {
  std::optional<Lan1gFlashPlace> place;  // none: the family's
};

// A row for an SPI part of this JEDEC ID (manufacturer, memory type) and
// size: 4 KB sectors (20h), 64 KB blocks (D8h), chip erase C7h, page program.
SpiPartRow Lan1gSpiFlashRow(std::uint16_t id, std::uint32_t size);
// A parallel part of this ID and size on the unlocked command set.
ParallelPartRow Lan1gParallelFlashRow(std::uint16_t id, std::uint32_t size);

}  // namespace sim
