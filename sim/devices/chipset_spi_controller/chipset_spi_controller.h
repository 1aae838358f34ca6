// The chipset's SPI flash controller, driven by hardware sequencing, over a
// flash image: the register page software maps, the cycles it runs (read,
// read ID, read status, and the write and erase it may issue), how long a
// cycle stays busy, and the faults a test can switch on. With an SPI part
// fitted it also runs software sequencing: SPI cycles software composes
// from an opcode menu (registers 0x90-0x9C), sent to the part on its lines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/flash_parts/spi_part.h"

namespace sim {

// Register offsets of the page, and the bits of the status and control word.
namespace spi {
// The region the page's user owns in the flash: base sector in bits 0-12,
// limit sector in bits 16-28 (4 KB sectors). Software only reads it.
constexpr std::uint32_t kOwnRegion = 0x00;
constexpr std::uint32_t kStatus = 0x04;  // control in its upper half (0x06 for 16-bit access)
constexpr std::uint32_t kAddress = 0x08;
constexpr std::uint32_t kData = 0x10;
constexpr std::uint32_t kDataBytes = 64;
constexpr std::uint32_t kPermissions = 0x50;
constexpr std::uint32_t kRegion = 0x54;  // + 4 x n
constexpr std::uint32_t kRegionCount = 12;  // up to the first protected range
constexpr std::uint32_t kProtectedRange = 0x84;  // + 4 x n
constexpr std::uint32_t kProtectedRangeCount = 5;
constexpr std::uint32_t kCapabilitiesLower = 0xC4;
constexpr std::uint32_t kCapabilitiesUpper = 0xC8;
constexpr std::uint32_t kPageSize = 0x1000;
// Software sequencing (with a part fitted; protected ranges 3 and 4 are
// not there then): the cycle status byte with the cycle control field in
// bits 31:8, the prefix opcodes (low half) and opcode types (high half,
// two bits per menu entry: bit 0 write, bit 1 with an address), the menu.
constexpr std::uint32_t kSoftwareCycle = 0x90;
constexpr std::uint32_t kPrefixOpcodes = 0x94;
constexpr std::uint32_t kOpcodeMenuLow = 0x98;
constexpr std::uint32_t kOpcodeMenuHigh = 0x9C;
constexpr std::uint32_t kSoftwareInProgress = 1u << 0;
constexpr std::uint32_t kSoftwareDone = 1u << 2;
constexpr std::uint32_t kSoftwareError = 1u << 3;
constexpr std::uint32_t kSoftwareGo = 1u << 9;       // control bit 1
constexpr std::uint32_t kSoftwareAtomic = 1u << 10;  // control bit 2: the prefix first, then wait for the part
constexpr std::uint32_t kSoftwarePrefix = 1u << 11;  // control bit 3: which prefix opcode
constexpr int kSoftwareEntryShift = 12;              // control bits 6:4
constexpr int kSoftwareCountShift = 16;              // control bits 13:8, bytes minus 1
constexpr std::uint32_t kSoftwareData = 1u << 22;    // control bit 14: a data phase
// A flash descriptor: its signature at byte 0, byte 4 the component
// section's offset / 16, whose first byte's bits 2:0 give the density
// (0x80000 << n bytes).
constexpr std::uint32_t kDescriptorSignature = 0x0FF0A55A;

constexpr std::uint32_t kDone = 1u << 0;
constexpr std::uint32_t kCycleError = 1u << 1;
constexpr std::uint32_t kAccessError = 1u << 2;
constexpr int kEraseBlockShift = 3;  // 2 bits: 256 bytes, 4 KB, 8 KB, 64 KB
constexpr std::uint32_t kEraseBlockBits = 3u << kEraseBlockShift;
constexpr std::uint32_t kInProgress = 1u << 5;
constexpr std::uint32_t kSafMode = 1u << 7;
constexpr std::uint32_t kDescriptorValid = 1u << 14;
constexpr std::uint32_t kLockDown = 1u << 15;
constexpr std::uint32_t kGo = 1u << 16;
constexpr int kCycleShift = 17;  // 4 bits
constexpr int kCountShift = 24;  // 6 bits: bytes minus 1
constexpr std::uint32_t kAddressBits = 0x07FFFFFF;
constexpr std::uint32_t kProtectReads = 1u << 15;  // in a protected range register

// The erase cycle erases the block the erase block size field names (4 KB
// unless a set-up says otherwise).
enum Cycle : std::uint32_t { kRead = 0, kWrite = 2, kErase = 3, kErase4K = 3, kReadId = 6, kReadStatus = 8 };
constexpr std::uint32_t kEraseBlockBytes[4] = {256, 4 * 1024, 8 * 1024, 64 * 1024};
}  // namespace spi

struct ChipsetSpiSetup {
  std::vector<std::uint8_t> image;  // the whole flash, all components in a row
  // Per component: the three ID bytes the part answers (manufacturer, type,
  // capacity), most significant first. A read-ID cycle at address n asks
  // component n.
  std::vector<std::uint32_t> jedec_ids = {0x00EF4018};
  std::uint8_t part_status = 0;  // what a read-status cycle returns
  bool descriptor_valid = true;
  bool lock_down = false;
  bool saf_mode = false;
  std::uint32_t permissions = 0;
  std::array<std::uint32_t, spi::kRegionCount> regions{};  // unused regions: base above limit (0x00007FFF)
  std::array<std::uint32_t, spi::kProtectedRangeCount> protected_ranges{};
  std::uint32_t capabilities_lower = 0;
  std::uint32_t capabilities_upper = 0;
  std::uint32_t own_region = 0;  // the register at 0x00
  // Status bits 3-4, the block an erase cycle erases (0-3: 256 bytes, 4 KB,
  // 8 KB, 64 KB); none: they read 0 and an erase takes 4 KB.
  std::optional<std::uint8_t> erase_block;
  // The page's size: a smaller page (a network function's 160-byte BAR)
  // leaves out the registers beyond it.
  std::uint32_t page_bytes = spi::kPageSize;

  std::uint32_t busy_polls = 0;  // status reads after go that still see the cycle in progress
  // An SPI part for software sequencing, its memory the image (which
  // becomes the part's size; an empty image an erased part); the part stays
  // busy for `part_busy_polls` status reads after a program or erase, which
  // an atomic cycle makes as software polls its status.
  std::optional<SpiPartRow> part;
  std::uint32_t part_busy_polls = 0;
  // The software-sequencing registers as the platform's firmware left them:
  // the opcode menu (entry 0 in the low byte) and, in one dword, the prefix
  // opcodes (low half) and opcode types (high half).
  std::uint64_t opcode_menu = 0;
  std::uint32_t prefixes_and_types = 0;

  // Faults.
  bool access_error = false;    // every cycle ends with the access error bit
  bool cycle_error = false;     // every cycle ends with the cycle error bit
  bool never_finishes = false;  // a cycle, once started, stays in progress
  bool always_busy = false;     // in progress from reset on: the controller never becomes available
  std::uint32_t error_cycles = 0;  // the next this many cycles end with the cycle error bit, then they work
  // An erase of the block holding this address ends with the cycle error
  // bit and leaves the block as it was.
  std::optional<std::uint32_t> failing_erase_address;
};

// One cycle software started, in order.
struct SpiCycleRecord {
  std::uint32_t type;
  std::uint32_t address;
  std::uint32_t bytes;
  bool operator==(const SpiCycleRecord&) const = default;
};

// One software-sequenced cycle, in order: the prefix opcode sent before it
// (0: none), its opcode, the address when its type has one, the data bytes.
struct SpiSoftwareCycle {
  std::uint8_t prefix;
  std::uint8_t opcode;
  std::optional<std::uint32_t> address;
  std::uint32_t bytes;
  bool operator==(const SpiSoftwareCycle&) const = default;
};

// Writes a descriptor into the first bytes of `image` (grown to hold it):
// the signature, the component section at `component_base` x 16, its first
// byte `component`.
void WriteFlashDescriptor(std::vector<std::uint8_t>& image, std::uint8_t component_base, std::uint8_t component);

class ChipsetSpiController {
 public:
  ChipsetSpiController(Clock& clock, ChipsetSpiSetup setup);
  ChipsetSpiController(const ChipsetSpiController&) = delete;
  ChipsetSpiController& operator=(const ChipsetSpiController&) = delete;

  // The register page, to place in physical memory.
  MemoryRegion At(std::uint64_t base) { return registers_.At(base); }
  // Puts the page in physical memory (false when the addresses are taken),
  // and takes it out again.
  bool Place(PhysicalMemory& memory, std::uint64_t base);
  void Remove(PhysicalMemory& memory);
  std::optional<std::uint64_t> placed_at() const { return placed_at_; }
  RegisterFile& registers() { return registers_; }
  const ChipsetSpiSetup& setup() const { return setup_; }
  // The flash: the part's memory when a part is fitted (the set-up's image
  // is then empty), else the set-up's image.
  std::vector<std::uint8_t>& image() { return part_ ? part_->memory() : setup_.image; }
  const std::vector<std::uint8_t>& image() const { return part_ ? part_->memory() : setup_.image; }
  SpiPart* part() { return part_.get(); }
  // Faults switched while software runs: the next `count` cycles end with
  // the cycle error bit; the erase fault, access and cycle errors and
  // never-finishing cycles as the set-up's (the registers keep the reset
  // values the set-up gave at construction).
  void FailCycles(std::uint32_t count) { error_cycles_left_ = count; }
  ChipsetSpiSetup& faults() { return setup_; }

  EventLog<SpiCycleRecord> cycles;  // `cycles.logging` off: it stays as it is (long runs)
  EventLog<SpiSoftwareCycle> software_cycles;

 private:
  void Go(std::uint32_t control);
  void Finish();
  // The status bits a cycle ends with, having done its work.
  std::uint32_t Run(const SpiCycleRecord& cycle);
  bool ReadProtected(std::uint32_t address, std::uint32_t bytes) const;
  std::uint32_t Erase(std::uint32_t address);
  void SoftwareGo(std::uint32_t written);
  void SoftwarePoll();
  // One chip-select cycle on the part's lines: `out` sent, then `in`
  // bytes read.
  void Transfer(const std::vector<std::uint8_t>& out, std::uint8_t* in, std::uint32_t in_bytes);

  ChipsetSpiSetup setup_;
  RegisterFile registers_;
  bool running_ = false;
  std::uint32_t polls_left_ = 0;
  std::uint32_t outcome_ = 0;
  std::optional<std::uint64_t> placed_at_;
  std::uint32_t error_cycles_left_ = 0;
  std::unique_ptr<SpiPart> part_;
  bool software_running_ = false;
  bool software_waits_for_part_ = false;  // an atomic cycle polls the part until it is idle
  std::uint32_t software_polls_left_ = 0;
  std::uint32_t software_outcome_ = 0;
};

}  // namespace sim

namespace sim {

// The controller as a machine description gives it: the model's set-up, where
// its register page decodes, and the configuration window that holds the
// base register software reads to find it.
struct ChipsetSpiControllerDescription {
  ChipsetSpiSetup setup;
  std::uint64_t base = 0;
  std::optional<std::uint64_t> ecam_base;  // buses 0-255
};

}  // namespace sim
