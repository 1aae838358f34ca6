// The flash side of an open adapter, wired the way a controller of the
// tests' own wires it: an SPI part on bit-banged lines in two device
// registers, the FLSW engine behind three registers, and a flash window in
// physical memory onto a parallel part or onto an SPI part's array. The
// adapter's MAC register entries, flash-write enable pair and flash
// ownership pair are this controller's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hwl_internal.h"
#include "sim/devices/flash_parts/flsw_engine.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/machine.h"
#include "support/module_state.h"
#include "support/operations_guard.h"

namespace test {

// Clock and chip select in one register, the two data lines in another.
constexpr std::uint32_t kSpiControlRegister = 0x0010;
constexpr std::uint32_t kSpiClock = 0x01;
constexpr std::uint32_t kSpiSelect = 0x02;
constexpr std::uint32_t kSpiDataRegister = 0x0014;
constexpr std::uint32_t kSpiDataOut = 0x04;  // towards the part
constexpr std::uint32_t kSpiDataIn = 0x08;   // from the part
constexpr std::uint8_t kSpiDataInShift = 3;
constexpr std::uint32_t kFlswControl = 0x12048;
constexpr std::uint32_t kFlswData = 0x1204C;
constexpr std::uint32_t kFlswCount = 0x12050;
constexpr std::uint64_t kFlashWindowBase = 0xFE000000;

// The adapter's module state: its entries find this from the adapter.
class FlashAdapter : public ModuleState {
 public:
  // Takes over the adapter's entries 14 and 17 (MAC registers), 114 and 115
  // (flash writes) and 127 and 128 (flash ownership); the destructor unmaps
  // the window and puts the adapter's operation table and flash record back
  // as they were.
  FlashAdapter(sim::Machine& machine, HwlAdapter* adapter);
  ~FlashAdapter() override;
  FlashAdapter(const FlashAdapter&) = delete;
  FlashAdapter& operator=(const FlashAdapter&) = delete;

  // Puts `part` on the lines and fills the record's line registers, masks
  // and shift.
  void ConnectLines(sim::SpiPart& part);
  // Maps a window onto `part` and records its addresses; the flash size
  // becomes the part's size. Writes reach the part only while flash writes
  // are enabled (entry 114).
  void MapWindow(sim::ParallelPart& part);
  // Maps a window of `size` bytes (0: the part's size) onto the array of
  // `part`: reads see the array; while flash writes are enabled a byte
  // written programs that byte (bits only clear) when `programs`, and is
  // dropped otherwise. The flash size becomes the window's size.
  void MapWindow(sim::SpiPart& part, bool programs, std::uint32_t size = 0);
  // Puts `engine` behind the three FLSW registers, records their offsets,
  // and makes the flash size the engine's size.
  void ConnectFlsw(sim::FlswEngine& engine);
  // Sets the record's line callbacks to ones that count into
  // `line_acquires` and `line_releases`.
  void CountLineCallbacks();

  // The entries a module fills for each kind of flash:
  // window access (109-111, 116-118), the parallel erase (119) and the
  // generic writers (120, 122, 123);
  void UseParallelOperations();
  // window access, the serial chip erase (119), the serial range erase
  // (120) and the generic writers (122, 123, 124 the shared-image writer);
  void UseSerialOperations();
  // the FLSW entries (109-112, 114-118, 120, 123).
  void UseFlswOperations();

  // The device registers the MAC register entries reach, through the
  // state's window (which counts the accesses; its `log` off: no access is
  // logged, for long runs).
  sim::RegisterFile registers;
  // Accesses software made through the window, of any width.
  std::uint64_t window_reads = 0;
  std::uint64_t window_writes = 0;
  // Entries 114 and 115.
  bool writes_enabled = false;
  int write_enables = 0;
  int write_disables = 0;
  // Entries 127 and 128: the kind of each acquire, 0 for each release.
  std::vector<std::uint8_t> ownership;
  bool ownership_held = false;
  // FLSW data-register writes and erase commands made while no ownership
  // was held.
  int unowned_flsw_writes = 0;
  int line_acquires = 0;
  int line_releases = 0;

 private:
  // Puts the window's region in physical memory and maps it.
  void Place(sim::MemoryRegion region);
  void Unmap();

  sim::Machine& machine_;
  HwlAdapter* adapter_;
  OperationsGuard operations_;
  ScopedRestore<HwlFlashInfo> flash_info_;
  HWL_DEVICE_ADDRESS window_ = 0;
  std::uint32_t window_size_ = 0;
  bool placed_ = false;  // the window's region is in physical memory
  std::optional<sim::RegisterLines> lines_;  // the part on the line registers
};

}  // namespace test
