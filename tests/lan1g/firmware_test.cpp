// A new management firmware loaded through the host interface RAM, and the
// flex memory at the same window, on the simulated controller: the checks
// before anything is touched, the reset and its waits, the 64 window
// positions of a full image, the firmware's faults, and bytes moved one at
// a time through the register window's device memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/lan1g/lan1g_manage.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/controller_fixture.h"

namespace {

constexpr std::uint32_t kWindowBase = 0x8F40;
constexpr std::uint32_t kRam = 0x8800;
constexpr std::uint32_t kFullImage = 0x10000;

class Lan1gFirmware : public lan1g_test::ControllerTest {
 protected:
  // A later controller opened through the library, its context then
  // answering as the MAC type under test, with manageability firmware and
  // flex access on unless a test says otherwise.
  void SetUp() override {
    Fit(0x10D2);  // a fiber part: nothing to negotiate
    Open();
    Restore();
  }
  // Back to that state, for the next case of a table.
  void Restore() {
    hw_->mac.type = lan1g_fennick;
    hw_->mac.asf_firmware_present = true;
    hw_->mac.arc_subsystem_valid = true;
    nic_->firmware = {};
    nic_->firmware.manageability_control = 0x1;
    nic_->firmware.ram_window = true;
    nic_->Apply();
    nic_->registers.log.clear();
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    TakeTrace();
  }

  bool Traced(const std::string& text) {
    const std::vector<std::string> lines = TakeTrace();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  std::vector<std::uint32_t> Writes(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.write && a.offset == offset) values.push_back(static_cast<std::uint32_t>(a.value));
    }
    return values;
  }
  static std::vector<std::uint32_t> Image(std::uint32_t bytes) {
    std::vector<std::uint32_t> words(bytes / 4);
    for (std::uint32_t k = 0; k < words.size(); ++k) words[k] = 0xA5000000u | k * 7;
    return words;
  }
};

TEST_F(Lan1gFirmware, LoadsAFullImageThroughSixtyFourWindowPositions) {
  const std::vector<std::uint32_t> image = Image(kFullImage);
  const std::uint64_t start = machine_.clock.Now();
  ASSERT_EQ(lan1g_load_firmware(hw_, image.data(), kFullImage), LAN1G_SUCCESS);
  const std::uint64_t elapsed = machine_.clock.Now() - start;

  std::vector<std::uint32_t> bases;
  for (std::uint32_t part = 0; part < 64; ++part) bases.push_back(0x10000 + part * 0x400);
  EXPECT_EQ(Writes(kWindowBase), bases);
  EXPECT_EQ(Writes(sim::lan1g::kHostControl).front() & 0xC0, 0x40u) << "the request, then request and go";
  EXPECT_EQ(Writes(sim::lan1g::kHostControl)[1] & 0xC0, 0xC0u);
  const sim::FirmwareLoadAgent& load = *nic_->firmware_load();
  EXPECT_EQ(std::vector<std::uint32_t>(load.image().begin(), load.image().end()), image);
  EXPECT_EQ(load.started, 1u);
  EXPECT_EQ(load.state(), sim::FirmwareLoadAgent::State::kRunning);
  // The reset's time, the new firmware's start, and the polls between.
  EXPECT_GE(elapsed, (nic_->firmware.reload_us + nic_->firmware.command_us) * sim::kMicrosecond);
  EXPECT_LT(elapsed, (nic_->firmware.reload_us + nic_->firmware.command_us + 3000) * sim::kMicrosecond);
  RecordProperty("virtual_us", std::to_string(elapsed / sim::kMicrosecond));
  RecordProperty("register_accesses", std::to_string(nic_->registers.log.size()));
}

TEST_F(Lan1gFirmware, LoadRefusalsAndFirmwareFaults) {
  const struct Case {
    const char* name;
    std::function<void(lan1g_hw&, sim::Lan1g&)> set_up;
    std::uint32_t length;
    std::int32_t status;
    const char* traced;
    bool touches_ram;         // window words written
    std::uint64_t least_ms;   // virtual time at least
  } kCases[] = {
      {"MAC type 29", [](lan1g_hw& hw, sim::Lan1g&) { hw.mac.type = lan1g_wexley; }, 8, LAN1G_ERR_CONFIG,
       "Hardware doesn't support loading FW by the driver", false, 0},
      {"no host interface", [](lan1g_hw&, sim::Lan1g& nic) { nic.firmware.host_interface = false; }, 8,
       LAN1G_ERR_CONFIG, "LAN1G_HOST_EN bit disabled.", false, 0},
      {"no RAM window", [](lan1g_hw&, sim::Lan1g& nic) { nic.firmware.ram_window = false; }, 8, LAN1G_ERR_CONFIG,
       "LAN1G_HICR_MEMORY_BASE_EN bit disabled.", false, 0},
      {"empty", [](lan1g_hw&, sim::Lan1g&) {}, 0, LAN1G_ERR_INVALID_ARGUMENT, "Buffer length failure.", false, 0},
      {"not whole words", [](lan1g_hw&, sim::Lan1g&) {}, 6, LAN1G_ERR_INVALID_ARGUMENT, "Buffer length failure.",
       false, 0},
      {"a word too long", [](lan1g_hw&, sim::Lan1g&) {}, kFullImage + 4, LAN1G_ERR_INVALID_ARGUMENT,
       "Buffer length failure.", false, 0},
      {"firmware never valid", [](lan1g_hw&, sim::Lan1g& nic) { nic.firmware.reload_never_valid = true; }, 8,
       LAN1G_ERR_HOST_INTERFACE_COMMAND, "FW reset failed.", false, 20 + 500},
      {"reset never taken", [](lan1g_hw&, sim::Lan1g& nic) { nic.firmware.reload_us = 2000000; }, 8,
       LAN1G_ERR_HOST_INTERFACE_COMMAND, "FW reset failed.", false, 1000},
      {"new firmware never starts", [](lan1g_hw&, sim::Lan1g& nic) { nic.firmware.stays_busy = true; }, 8,
       LAN1G_ERR_HOST_INTERFACE_COMMAND, "New FW did not start within timeout period.", true, 20 + 500},
  };
  const std::vector<std::uint32_t> image = Image(kFullImage + 4);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Restore();
    c.set_up(*hw_, *nic_);
    nic_->Apply();
    nic_->registers.log.clear();
    const std::uint64_t start = machine_.clock.Now();
    EXPECT_EQ(lan1g_load_firmware(hw_, image.data(), c.length), c.status);
    const std::uint64_t elapsed = machine_.clock.Now() - start;
    EXPECT_TRUE(Traced(c.traced));
    EXPECT_EQ(!Writes(kRam).empty(), c.touches_ram);
    EXPECT_GE(elapsed, c.least_ms * sim::kMillisecond);
    EXPECT_LT(elapsed, (c.least_ms + 1600) * sim::kMillisecond) << "bounded waits";
    if (c.least_ms == 0) {
      EXPECT_TRUE(Writes(sim::lan1g::kHostControl).empty()) << "refused before the firmware is touched";
    }
  }
}

TEST_F(Lan1gFirmware, FlexBytesRoundTripThroughTheRegisterWindow) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  nic_->firmware.flex_busy_reads = 2;  // each poll sees it busy twice first
  const std::uint64_t start = machine_.clock.Now();
  ASSERT_EQ(lan1g_flex_write(hw_, 0x101, bytes.data(), 17), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->HostBytes(0x101, 17), bytes);
  EXPECT_EQ(nic_->HostBytes(0x100, 1), std::vector<std::uint8_t>{0}) << "its neighbours untouched";
  EXPECT_EQ(nic_->HostBytes(0x112, 1), std::vector<std::uint8_t>{0});
  // Byte stores in device memory, not register requests.
  std::vector<std::uint32_t> stored;
  for (const sim::RegisterAccess& a : nic_->registers.log) {
    if (a.write && a.offset >= kRam && a.offset < sim::lan1g::kHostControl) {
      EXPECT_EQ(a.width, 1);
      stored.push_back(a.offset);
    }
  }
  ASSERT_EQ(stored.size(), 17u);
  EXPECT_EQ(stored.front(), kRam + 0x101);
  // Each byte waits out two busy reads (the first byte's first is the
  // access check's read).
  const std::uint64_t elapsed = machine_.clock.Now() - start;
  EXPECT_GE(elapsed, (17 * 2 - 1) * 5 * sim::kMillisecond);
  EXPECT_LT(elapsed, (17 * 2) * 5 * sim::kMillisecond);

  std::vector<std::uint8_t> read(17, 0xEE);
  ASSERT_EQ(lan1g_flex_read(hw_, 0x101, read.data(), 17), LAN1G_SUCCESS);
  EXPECT_EQ(read, bytes);

  // The last 16 bytes of the memory may be reached; beyond them not.
  ASSERT_EQ(lan1g_flex_read(hw_, 2032, read.data(), 16), LAN1G_SUCCESS);
}

TEST_F(Lan1gFirmware, FlexRefusalsAndABusyMemory) {
  const struct Case {
    const char* name;
    bool write;
    std::uint32_t offset;
    std::uint32_t length;
    std::function<void(lan1g_hw&, sim::Lan1g&)> set_up;
    std::int32_t status;
    bool touches_registers;
    const char* traced = nullptr;
  } kCases[] = {
      {"read past the end", false, 2040, 16, {}, LAN1G_ERR_PARAM, false},
      {"write past the end", true, 2040, 16, {}, LAN1G_ERR_PARAM, false},
      {"read whose end wraps round", false, 0xFFFFFFF8u, 16, {}, LAN1G_ERR_PARAM, false},
      {"write whose end wraps round", true, 0xFFFFFFF0u, 0x20, {}, LAN1G_ERR_PARAM, false},
      {"empty read", false, 0, 0, {}, LAN1G_ERR_PARAM, false},
      {"write without firmware", true, 0, 4, [](lan1g_hw& hw, sim::Lan1g&) { hw.mac.asf_firmware_present = false; },
       LAN1G_ERR_MAC_INIT, false},
      {"read without firmware", false, 0, 4, [](lan1g_hw& hw, sim::Lan1g&) { hw.mac.asf_firmware_present = false; },
       LAN1G_ERR_HOST_INTERFACE_COMMAND, false},
      {"read without the subsystem", false, 0, 4,
       [](lan1g_hw& hw, sim::Lan1g&) { hw.mac.arc_subsystem_valid = false; }, LAN1G_ERR_HOST_INTERFACE_COMMAND,
       false, "Flex Manageability registers and ARC subsystem not enabled."},
      {"flex access off", true, 0, 4,
       [](lan1g_hw&, sim::Lan1g& nic) {
         nic.firmware.manageability_control = 0;
         nic.Apply();
       },
       LAN1G_ERR_HOST_INTERFACE_COMMAND, true},
      {"busy for ever", true, 0, 4, [](lan1g_hw&, sim::Lan1g& nic) { nic.firmware.flex_busy_forever = true; },
       LAN1G_ERR_HOST_INTERFACE_COMMAND, true},
      {"busy for ever, read", false, 0, 4, [](lan1g_hw&, sim::Lan1g& nic) { nic.firmware.flex_busy_forever = true; },
       LAN1G_ERR_HOST_INTERFACE_COMMAND, true},
  };
  std::vector<std::uint8_t> buffer(0x20, 0x5A);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Restore();
    if (c.set_up) c.set_up(*hw_, *nic_);
    nic_->registers.log.clear();
    const std::uint64_t start = machine_.clock.Now();
    const std::int32_t status = c.write ? lan1g_flex_write(hw_, c.offset, buffer.data(), c.length)
                                        : lan1g_flex_read(hw_, c.offset, buffer.data(), c.length);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(!nic_->registers.log.empty(), c.touches_registers);
    EXPECT_LE(machine_.clock.Now() - start, 60 * sim::kMillisecond) << "ten polls 5 ms apart at most";
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x5A), 0x20) << "no byte moved";
    EXPECT_EQ(nic_->HostBytes(0, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    if (c.traced != nullptr) {
      EXPECT_TRUE(Traced(c.traced));
    }
  }
}

}  // namespace
