// One simulated 100-megabit controller of a chosen device ID on the
// machine's PCI bus, opened through the library with the built-in module in
// slot 1: a test fits the controller between Fit and Open. Each Fit adds a
// controller on a bus of its own, so a table of cases fits one per case. At
// the end of every test nothing the library took is left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module1/fe100_context.h"
#include "hwl_internal.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/fe100/fe100.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace test {

// InitFlags of a full open: rings and statistics, flash, EEPROM size, PCI command.
constexpr std::uint32_t kFe100FullOpen = 0xE8000000;

// 64 words: the station address 00-1B-21-3A-4C-5D in words 0-2, `words`
// set among them, and a checksum word 63 that makes all add up to 0xBABA.
std::vector<std::uint16_t> Fe100Eeprom(std::vector<std::pair<std::uint16_t, std::uint16_t>> words = {},
                                       std::uint32_t count = 64);

// The board a test fits: its IDs and which BARs it has.
struct Fe100Board {
  std::uint16_t device_id = 0x0D50;  // generation 6
  std::uint8_t revision = 8;
  std::uint16_t subsystem_vendor = 0x7A1C;
  std::uint16_t subsystem = 0x0001;
  bool memory_bar = true;
  bool port_bar = true;
  bool flash_bar = true;
  int address_bits = 6;  // of the EEPROM
  // The part behind the flash BAR; none: the BAR decodes nothing.
  std::optional<sim::ParallelPartRow> flash = std::nullopt;
};

// A 128 KB part of the library's parallel table.
constexpr sim::ParallelPartRow kFe100FlashPart = {.maker = 0x1F,
                                                  .device = 0x05,
                                                  .size = 0x20000,
                                                  .command_mask = 0x7FFF,
                                                  .unlocked_commands = true,
                                                  .single_commands = false,
                                                  .block_size = 0,
                                                  .buffer_page = 0};

class Fe100ControllerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kFirstBus = 0x30;      // 0x30:0.0, then 0x31:0.0, ...
  static constexpr std::uint32_t kWindow = 0xE8000000;  // + 1 MiB per controller: CSR, then flash at + 512 KiB
  static constexpr std::uint32_t kPorts = 0xC000;       // + 0x40 per controller

  void TearDown() override;

  // The controller of `board`, its BARs placed (CSR memory 0x10, ports 0x14,
  // flash 0x18), command 0x0007; the adapter opened on the one before is
  // released. `prepare` sees the function before the BARs are placed.
  void Fit(const Fe100Board& board = {}, const std::function<void(sim::PciFunction&)>& prepare = {}) {
    Fit(board, Fe100Eeprom(), prepare);
  }
  // The same with the EEPROM's words.
  void Fit(const Fe100Board& board, std::vector<std::uint16_t> eeprom,
           const std::function<void(sim::PciFunction&)>& prepare = {});
  // The simulated controller of `device_id` in place of the bare CSR, its
  // BARs placed as Fit places them (the flash BAR, when it has one, at the
  // same address).
  sim::Fe100& FitModel(std::uint16_t device_id, std::uint8_t revision, const sim::Fe100Setup& setup = {});
  // Opens the last controller fitted through HwlInitializeAdapter.
  void Open(std::uint32_t flags = 0);
  // The open's answer, without asserting success (a failed open is released).
  HWL_STATUS TryOpen(std::uint32_t flags = 0);
  // Releases the adapter (if open) so that the test can open it again.
  void Close();
  // No heap block and no mapping of the library is left (between Close and the next Open).
  void ExpectNothingHeld();
  // Diagnostics traced since the last call, as "mask text".
  std::vector<std::string> TakeTrace();
  std::uint32_t Key() const;  // the PCI key of the last controller fitted

  // Without a controller model behind it, BAR 0 and the I/O BAR are a bare
  // 32-byte CSR that keeps what is written and logs every access.
  struct CsrAccess {
    bool port;
    bool write;
    std::uint32_t offset;
    int width;
    std::uint64_t value;
  };
  std::array<std::uint8_t, 64> csr_{};
  std::vector<CsrAccess> csr_log_;
  // On the EEPROM control byte (0x0E): clock bit 0, select bit 1, data in bit 2, data out bit 3.
  std::unique_ptr<sim::MicrowireEeprom> eeprom_;
  std::unique_ptr<sim::ParallelPart> flash_;
  std::vector<std::unique_ptr<sim::Fe100>> models_;

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  HwlDriverConnection driver_{machine_, true};
  sim::PciFunction* function_ = nullptr;
  std::uint32_t bus_ = kFirstBus - 1;
  HwlAdapter* adapter_ = nullptr;
  Fe100Context* context_ = nullptr;
};

}  // namespace test
