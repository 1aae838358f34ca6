// One early 10-gigabit controller on the machine's PCI bus, opened through
// the library with the built-in module in slot 2: either a 128 KB register
// file played by the test in BAR 0 (Fit: it keeps what is written and logs
// every access; BAR 2, when fitted, is the I/O pair), or the simulated
// controller (FitModel). Each Fit adds a controller on a bus of its own. At
// the end of every test nothing the library took is left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "adapters/module2/xge10_context.h"
#include "hwl_internal.h"
#include "sim/devices/xge10/xge10.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"

namespace test {

// 64 EEPROM words the shared code takes: station address 00:11:22:33:44:55,
// word 10 valid, word 13 the optics ID, `words` set among them and word 63
// the checksum (one off when `good` is false).
std::vector<std::uint16_t> Xge10Image(std::uint16_t device_id = 0x1A10,
                                      const std::vector<std::pair<std::uint32_t, std::uint16_t>>& words = {},
                                      bool good = true);

// The simulated controller's set-up with that EEPROM image.
inline sim::Xge10Setup Xge10WithImage(std::vector<std::uint16_t> image) {
  sim::Xge10Setup setup;
  setup.eeprom.words = std::move(image);
  return setup;
}

struct Xge10Board {
  std::uint16_t device_id = 0x1A10;
  bool memory_bar = true;
  bool port_bar = true;
  std::uint32_t status = 0;     // register 0x010 as the controller shows it
  std::uint32_t config_39 = 0;  // PCI configuration dword 0x39
};

class Xge10ControllerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kFirstBus = 0x40;
  static constexpr std::uint32_t kWindow = 0xE0000000;  // + 1 MiB per controller
  static constexpr std::uint32_t kPorts = 0xD000;       // + 0x40 per controller

  void TearDown() override;

  void Fit(const Xge10Board& board = {});
  // The simulated controller of `device_id`, its BARs placed as Fit places
  // them and its flash (when it has one) at + 512 KiB.
  sim::Xge10& FitModel(std::uint16_t device_id = 0x1A10, const sim::Xge10Setup& setup = {});
  HWL_STATUS TryOpen(std::uint32_t flags = 0);
  void Open(std::uint32_t flags = 0);
  void Close();
  void ExpectNothingHeld();
  std::uint32_t Key() const;

  struct Access {
    bool write;
    std::uint32_t offset;
    std::uint32_t value;
    friend bool operator==(const Access&, const Access&) = default;
  };
  std::map<std::uint32_t, std::uint32_t> registers_;  // by byte offset, 32-bit
  std::vector<Access> log_;
  std::uint32_t port_offset_ = 0;  // the I/O pair's selected register

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  HwlDriverConnection driver_{machine_, true};
  sim::PciFunction* function_ = nullptr;
  std::vector<std::unique_ptr<sim::Xge10>> models_;
  std::uint32_t bus_ = kFirstBus - 1;
  HwlAdapter* adapter_ = nullptr;
  Xge10Context* context_ = nullptr;
};

}  // namespace test
