// An open adapter of the tests' module whose register entries reach a small
// register file of an early 10-gigabit controller, with a Microwire EEPROM
// on the lines of its EEPROM control register, and a lan10x_hw record on it
// as the module sets it up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/lan10x/lan10x_hw.h"
#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "support/module_state.h"
#include "support/open_adapter.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10x_test {

using Words = std::vector<std::uint16_t>;

// A good image: word 10 marks it valid, word 13 names optics A, word 63 makes
// the sum.
inline Words GoodImage(std::uint16_t device_id = LAN10X_DEV_ID_OPTICS_A) {
  Words words(LAN10X_EEPROM_WORDS, 0);
  words[0] = 0x1100;  // 00:11:22:33:44:55
  words[1] = 0x3322;
  words[2] = 0x5544;
  words[3] = 0x0333;
  words[8] = 0x0808;
  words[9] = 0x0909;
  words[10] = 0x4000;
  words[11] = 0x0B0B;
  words[12] = 0x0C0C;
  words[13] = device_id;
  words[14] = 0x0E0E;
  words[15] = 0x0F0F;
  words[32] = 0x2020;
  words[34] = 0x4544;
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) sum = static_cast<std::uint16_t>(sum + words[i]);
  words[63] = static_cast<std::uint16_t>(LAN10X_EEPROM_SUM - sum);
  return words;
}

inline std::vector<sim::Register> Lan10xRegisters() {
  std::vector<sim::Register> rows = {
      {.name = "control 0", .offset = LAN10X_CTRL0, .width = 4},
      {.name = "control 1", .offset = LAN10X_CTRL1, .width = 4},
      {.name = "status", .offset = LAN10X_STATUS, .width = 4},
      {.name = "EEPROM control", .offset = LAN10X_EECD, .width = 4, .read_only = LAN10X_EECD_DO},
      {.name = "interrupt cause", .offset = LAN10X_ICR, .width = 4, .read_clears = 0xFFFFFFFF},
      {.name = "interrupt mask", .offset = LAN10X_IMS, .width = 4},
      {.name = "receive control", .offset = LAN10X_RCTL, .width = 4},
      {.name = "flow high", .offset = LAN10X_FCRTH, .width = 4},
      {.name = "flow low", .offset = LAN10X_FCRTL, .width = 4},
      {.name = "transmit control", .offset = LAN10X_TCTL, .width = 4},
      {.name = "pause", .offset = LAN10X_PAP, .width = 4},
      {.name = "XPCSS", .offset = LAN10X_XPCSS, .width = 4},
      {.name = "MDIO command", .offset = LAN10X_MDIO_CMD, .width = 4, .self_clearing = LAN10X_MDIO_BUSY},
      {.name = "MDIO data", .offset = LAN10X_MDIO_DATA, .width = 4},
      {.name = "MAC loopback", .offset = LAN10X_MAC_LOOPBACK, .width = 4},
  };
  for (std::uint32_t i = 0; i < 2 * LAN10X_RAR_ENTRIES; ++i)
    rows.push_back({.name = "RAR", .offset = LAN10X_RAL0 + 4 * i, .width = 4});
  for (std::uint32_t i = 0; i < LAN10X_MTA_WORDS; ++i)
    rows.push_back({.name = "MTA", .offset = LAN10X_MTA + 4 * i, .width = 4});
  for (std::uint32_t i = 0; i < LAN10X_VFTA_WORDS; ++i)
    rows.push_back({.name = "VFTA", .offset = LAN10X_VFTA + 4 * i, .width = 4});
  for (std::uint32_t offset = 0x2000; offset <= 0x21D8; offset += 4) {
    rows.push_back({.name = "counter", .offset = offset, .width = 4, .read_clears = 0xFFFFFFFF});
  }
  return rows;
}

class Lan10xTest : public test::OpenAdapterTest {
 protected:
  explicit Lan10xTest(Words image = GoodImage())
      : OpenAdapterTest(0x0007), rows_(Lan10xRegisters()), registers_(machine_.clock, 0x20000, rows_) {
    State().window = test::RegisterWindow(registers_);
    test::UseWindowRegisters32(Ops());
    UseEeprom(std::move(image));
    hw_.adapter = adapter_;
    hw_.mac_type = 1;
    hw_.adapter_stopped = 1;
    HwlSetDebugMask(LAN10X_TRACE_DIAG);
  }

  void UseEeprom(Words image) {
    lines_.reset();
    eeprom_ = std::make_unique<sim::MicrowireEeprom>(std::move(image), 6);
    lines_ = std::make_unique<sim::RegisterLines>(registers_, *eeprom_,
                                                  sim::RegisterLineBits{.control_register = LAN10X_EECD,
                                                                        .clock = LAN10X_EECD_SK,
                                                                        .select = LAN10X_EECD_CS,
                                                                        .data_register = LAN10X_EECD,
                                                                        .to_part = LAN10X_EECD_DI,
                                                                        .from_part = LAN10X_EECD_DO});
  }

  // The values written to `offset`, in order.
  std::vector<std::uint64_t> Writes(std::uint32_t offset) const {
    std::vector<std::uint64_t> values;
    for (const sim::RegisterAccess& access : registers_.log) {
      if (access.write && access.offset == offset) values.push_back(access.value);
    }
    return values;
  }
  std::size_t WritesOutside(std::uint32_t offset) const {
    std::size_t n = 0;
    for (const sim::RegisterAccess& access : registers_.log) n += access.write && access.offset != offset;
    return n;
  }
  std::uint32_t Value(std::uint32_t offset) const { return static_cast<std::uint32_t>(registers_.Value(offset)); }
  std::uint64_t Microseconds() const { return machine_.clock.Now() / sim::kMicrosecond; }
  // The diagnostic lines as "mask text".
  bool Traced(const std::string& text) const {
    for (const std::string& line : Trace()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<sim::Register> rows_;
  sim::RegisterFile registers_;
  std::unique_ptr<sim::MicrowireEeprom> eeprom_;
  std::unique_ptr<sim::RegisterLines> lines_;
  lan10x_hw hw_{};
};

}  // namespace lan10x_test
