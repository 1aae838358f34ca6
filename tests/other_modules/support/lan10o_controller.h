// A lan10o board (one or two functions) on the machine's PCI bus, placed
// from a description, and its functions opened through the library with the
// built-in module in slot 4. The EEPROM image is sectioned as the boards
// carry it: the station address and PHY type 1 for both ports, signatures and
// checksum right. At the end of every test nothing the library took is left.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module4/lan10o_context.h"
#include "hwl_internal.h"
#include "sim/devices/lan10o/lan10o.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace test {

// InitFlags of an open that drives the hardware (start, release, reset) and sets the PCI command word.
constexpr std::uint32_t kLan10oOpen = 0x88000000;
// The same with the PHY identified at open.
constexpr std::uint32_t kLan10oOpenPhy = 0xA8000000;

// Where the sample image puts its sections (word 0's low byte 0x83: section 1 at 25).
struct Lan10oImageLayout {
  static constexpr std::uint32_t kSection1 = 25;
  static constexpr std::uint32_t kSection2 = 41;
};

// A 1024-word image: five sections with their signatures, section 2 with `mac`
// (function 1 adds 1 to byte 6), PHY type `phy_type` for both ports and its checksum.
std::vector<std::uint16_t> Lan10oImage(std::array<std::uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x50},
                                       std::uint8_t phy_type = 1);
// The same with the ports' PHY type and address words (function 0 in the high byte).
std::vector<std::uint16_t> Lan10oPhyImage(std::uint16_t types, std::uint16_t addresses);

// The first `bytes` of a board's flash: a pattern no erase leaves (byte i is
// i * 7 + 3, low byte), so the open finds the flash written.
std::vector<std::uint8_t> Lan10oFlashImage(std::uint32_t bytes = 4096);

struct Lan10oBoardSpec {
  std::uint32_t functions = 2;
  std::uint16_t device_id = sim::lan10o::kDualPort;
  std::vector<std::uint16_t> eeprom = Lan10oImage();  // empty: blank
  std::vector<std::uint8_t> flash = Lan10oFlashImage();  // the part's first bytes; empty: blank
  std::string wire = "echo";                          // each port's far end
  bool plugged = true;
  std::array<std::string, 2> phy{};  // each port's `phy` table, as a description gives it; empty: none
  std::string faults{};              // the board's `faults` table, on function 0; empty: none
};

class Lan10oControllerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kBus = 0x50;

  void TearDown() override;

  // Places the board at kBus:0.0 (and kBus:0.1).
  void Fit(const Lan10oBoardSpec& board = {});
  // Opens function `f` with `flags`; the open's answer (a failed open is released).
  HWL_STATUS TryOpen(std::uint32_t f = 0, std::uint32_t flags = kLan10oOpen);
  void Open(std::uint32_t f = 0, std::uint32_t flags = kLan10oOpen);
  // Opens and starts function `f`.
  void Start(std::uint32_t f = 0, std::uint32_t flags = kLan10oOpen);
  // Releases every open function.
  void Close();
  void ExpectNothingHeld();
  std::vector<std::string> TakeTrace();

  sim::Lan10o& model(std::uint32_t f = 0);
  sim::Lan10oBoard& board() { return model().board(); }
  Lan10oContext* context(std::uint32_t f = 0) { return Lan10oCtx(adapters_[f]); }
  // Direct register writes logged since `from` (the board's log), as (offset, value).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Writes(std::size_t from = 0) const;
  // The indirect registers written since `from`, as (register, value), from the window writes.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> IndirectWrites(std::size_t from = 0) const;
  std::size_t LogSize() const;

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  HwlDriverConnection driver_{machine_, true};
  std::array<HwlAdapter*, 2> adapters_{};
  HwlAdapter*& adapter_ = adapters_[0];
};

}  // namespace test
