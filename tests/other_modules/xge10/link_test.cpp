// The early 10-gigabit module's link, MDIO, LED, EEPROM and flash slots on
// the simulated controller, opened without a start where the case allows
// (a start reads the whole EEPROM twice).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "adapters/module2/xge10_i_flash.h"
#include "hwl.h"
#include "hwl_adapter_i.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "support/xge10_controller.h"

namespace xge10_test {
namespace {

using Xge10Link = test::Xge10ControllerTest;

HwlLinkSettings Settings(std::uint32_t loopback, std::uint32_t flow_control = 0) {
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  settings.AutoNegEnabled = 1;
  settings.AutoNegAdvertisedSpeedDuplex = 128;
  settings.AutoNegAdvertisedFlowControl = flow_control;
  settings.ForcedSpeedDuplex = 0xFFFF;
  settings.LoopbackMode = loopback;
  return settings;
}

// Link up: 10 Gb/s full duplex, media 1; the link state leaves the
// shared code's adapter-stopped flag as it found it.
TEST_F(Xge10Link, LinkStateShowsTheOpticsLink) {
  FitModel();
  Open();
  HwlLinkState state{};
  ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.MediaPresent, 1);
  EXPECT_EQ(state.LinkSpeedDuplex, 128u);
  EXPECT_EQ(state.MediaType, 1u);
  EXPECT_EQ(state.LoopbackMode, 0u);
  EXPECT_EQ(context_->hw.adapter_stopped, 1);
  EXPECT_EQ(HwlResetLink(adapter_, nullptr, nullptr), HWL_SUCCESS);

  // Nothing at the far end: the shared code's link reset gives up after
  // 8 x 8 checks 13 us apart, and the link slots say there is no link.
  sim::Xge10Setup unplugged;
  unplugged.plugged = false;
  sim::Xge10& nic = FitModel(0x1A10, unplugged);
  Open();
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(HwlGetLinkState(adapter_, &state), HWL_SUCCESS);
  EXPECT_EQ(state.LinkEstablished, 0);
  EXPECT_EQ(state.LinkSpeedDuplex, 0xFFFFu);
  EXPECT_GE(machine_.clock.Now() - before, 64 * 13 * sim::kMicrosecond);
  EXPECT_EQ(nic.link_resets, 8u);
  EXPECT_EQ(HwlResetLink(adapter_, nullptr, &state), HWL_ADAPTER_HAS_NO_LINK);
}

// The loopback modes of a link reset: 1 loops frames back in the MAC, 0 takes
// it away (and then sets up flow control as 255 does), anything else is the
// shared code's to refuse.
TEST_F(Xge10Link, ResetLinkAppliesLoopbackAndFlowControl) {
  sim::Xge10& nic = FitModel();
  Open();
  struct Case {
    std::uint32_t loopback;
    std::uint32_t flow_control;
    HWL_STATUS status;
    sim::WireLoopback wire;
    std::uint32_t control_pause;  // control bits 27/28
  };
  const Case cases[] = {
      {1, 0, HWL_SUCCESS, sim::WireLoopback::kMac, 0},
      {255, 3, HWL_SUCCESS, sim::WireLoopback::kMac, LAN10X_CTRL0_RX_PAUSE | LAN10X_CTRL0_TX_PAUSE},
      {0, 1, HWL_SUCCESS, sim::WireLoopback::kNone, LAN10X_CTRL0_RX_PAUSE},
      {0xFFFF, 0, HWL_ADAPTER_HANDLE_IS_INVALID, sim::WireLoopback::kNone, LAN10X_CTRL0_RX_PAUSE},
  };
  for (const Case& c : cases) {
    HwlLinkSettings settings = Settings(c.loopback, c.flow_control);
    HwlLinkState state{};
    EXPECT_EQ(HwlResetLink(adapter_, &settings, &state), c.status) << c.loopback;
    EXPECT_EQ(nic.Loopback(), c.wire) << c.loopback;
    EXPECT_EQ(state.LoopbackMode, c.wire == sim::WireLoopback::kMac ? 1u : 0u) << c.loopback;
    EXPECT_EQ(state.LinkEstablished, 1) << c.loopback;
    EXPECT_EQ(nic.registers.Value(LAN10X_CTRL0) & (LAN10X_CTRL0_RX_PAUSE | LAN10X_CTRL0_TX_PAUSE), c.control_pause)
        << c.loopback;
    EXPECT_EQ(adapter_->LinkSettings.LoopbackMode, c.loopback);
    HwlLinkSettings current{};
    ASSERT_EQ(HwlGetLinkSettings(adapter_, &current), HWL_SUCCESS);
    EXPECT_EQ(current.AutoNegAdvertisedFlowControl, c.flow_control);
    EXPECT_EQ(current.LoopbackMode, state.LoopbackMode);
    EXPECT_EQ(current.AutoNegAdvertisedSpeedDuplex, 128u);
    EXPECT_EQ(current.AutoNegEnabled, 1);
  }
}

// MDIO at PHY address 0 with the device type set; a command whose busy bit
// never clears is a time-out (a read still gives what the data register
// holds). The LED follows its slot whatever the adapter-stopped flag.
TEST_F(Xge10Link, MdioReachesTheOpticsAndReportsATimeOut) {
  sim::Xge10& nic = FitModel(0x1A11);
  Open();
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 0x10000, &value), 1u);
  ASSERT_EQ(HwlSetMdioDevice(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlReadPhyRegister16(adapter_, 0x803A, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 'A');
  ASSERT_EQ(HwlReadPhyRegister16(adapter_, 2, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x7A1C);
  ASSERT_EQ(HwlWritePhyRegister16(adapter_, 0, 0x0001), HWL_SUCCESS);  // PMA loopback
  EXPECT_TRUE(nic.phy().InLoopback());
  ASSERT_EQ(HwlWritePhyRegister16(adapter_, 0, 0), HWL_SUCCESS);

  nic.mdio_us = std::nullopt;
  value = 0;
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 2, &value), HWL_TIMEOUT_ERROR);
  EXPECT_EQ(value, 0x7A1C);
  EXPECT_EQ(HwlWritePhyRegister16(adapter_, 0, 0), HWL_TIMEOUT_ERROR);

  ASSERT_EQ(HwlSetLed(adapter_, 1), HWL_SUCCESS);
  EXPECT_TRUE(nic.LedOn());
  ASSERT_EQ(HwlSetLed(adapter_, 0), HWL_SUCCESS);
  EXPECT_FALSE(nic.LedOn());
  EXPECT_EQ(context_->hw.adapter_stopped, 1);
}

// The EEPROM slots on the 64-word part: bounds, reads and writes, the
// checksum, an image written from word 3 (only words that changed), the
// station address, and a write the part never finishes.
TEST_F(Xge10Link, EepromSlotsReadWriteAndChecksum) {
  sim::Xge10& nic = FitModel(0x1A10, test::Xge10WithImage(test::Xge10Image(0x1A10)));
  Open();
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 64u);
  std::uint16_t word = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 64, &word), HWL_EEPROM_INDEX_IS_BAD_OR_OUT_OF_RANGE);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 64, 0), HWL_EEPROM_INDEX_IS_BAD_OR_OUT_OF_RANGE);
  ASSERT_EQ(HwlReadEeprom16(adapter_, 13, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0x1A10);
  std::array<std::uint8_t, 6> address{};
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter_, address.data()), HWL_SUCCESS);
  EXPECT_EQ(address, (std::array<std::uint8_t, 6>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));

  ASSERT_EQ(HwlWriteEeprom16(adapter_, 20, 0x1234), HWL_SUCCESS);
  ASSERT_EQ(HwlReadEeprom16(adapter_, 20, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0x1234);
  std::uint16_t checksum = 0;
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
  EXPECT_EQ(static_cast<std::uint16_t>(checksum + 0x1234), nic.eeprom().words()[63]);
  ASSERT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
  EXPECT_EQ(nic.eeprom().words()[63], checksum);

  // Flag 0 keeps words 0-2; words equal to the previous image are not written.
  std::vector<std::uint16_t> previous(nic.eeprom().words().begin(), nic.eeprom().words().end());
  std::vector<std::uint16_t> image = previous;
  image[0] = 0xAAAA;
  image[21] = 0x5678;
  nic.eeprom().log.clear();
  ASSERT_EQ(HwlWriteEepromImage(adapter_, image.data(), 64, 0, previous.data()), HWL_SUCCESS);
  EXPECT_EQ(nic.eeprom().words()[0], previous[0]);
  EXPECT_EQ(nic.eeprom().words()[21], 0x5678);
  std::vector<std::uint32_t> written;
  for (const sim::SerialEepromCycle& cycle : nic.eeprom().log) {
    if (cycle.outcome == sim::SerialEepromOutcome::kWritten) written.push_back(cycle.address);
  }
  EXPECT_EQ(written, (std::vector<std::uint32_t>{21, 63})) << "the changed word and the checksum";
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
  EXPECT_EQ(checksum, nic.eeprom().words()[63]);

  // A write whose ready never comes is reported (a word's or the
  // checksum's), and the shared code's copy of the image is read again at
  // its next use.
  nic.eeprom().faults.busy_forever = true;
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 22, 0x9999), HWL_EEPROM_WRITE_FAILURE);
  EXPECT_EQ(context_->hw.eeprom_shadow[10], 0);
  EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_EEPROM_WRITE_FAILURE);
}

// An image the shared code refuses gives no station address.
TEST_F(Xge10Link, RefusedImageGivesNoStationAddress) {
  FitModel(0x1A10, test::Xge10WithImage(test::Xge10Image(0x1A10, {}, false)));
  Open();
  std::array<std::uint8_t, 6> address{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter_, address.data()), HWL_EEPROM_IMAGE_IS_BAD);
  EXPECT_EQ(address, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
}

// EEPROM word 15 bits 9-10 choose the flash window, trusted only from an
// image whose checksum holds.
TEST(Xge10FlashWindow, WordFifteenChoosesOnlyFromAGoodImage) {
  struct Case {
    bool good;
    std::uint16_t word15;
    std::uint32_t bytes;
  };
  const Case cases[] = {{true, 0x0000, 0x10000}, {true, 0x0200, 0x20000},  {true, 0x0400, 0x40000},
                        {true, 0xFFFF, 0x80000}, {false, 0x0600, 0x10000}, {false, 0x0000, 0x10000}};
  for (const Case& c : cases) {
    EXPECT_EQ(_HwlXge10FlashWindowBytes(c.good, c.word15), c.bytes) << c.good << " " << std::hex << c.word15;
  }
}

// The flash mapped at open: the smaller of the part and the window, its
// size and ID kept for the generic flash layer, its addresses answered.
TEST_F(Xge10Link, FlashMapsTheSmallerOfPartAndWindow) {
  struct Case {
    bool good;
    std::uint16_t word15;
    std::uint32_t part;
    std::uint32_t mapped;
  };
  const Case cases[] = {{true, 0x0600, 0x20000, 0x20000}, {false, 0x0200, 0x20000, 0x10000}};
  for (const Case& c : cases) {
    sim::Xge10Setup setup = test::Xge10WithImage(test::Xge10Image(0x1A10, {{15, c.word15}}, c.good));
    setup.flash = sim::Xge10Flash{.id = 0xBFD5, .size = c.part};
    FitModel(0x1A10, setup);
    Open(XGE10_INIT_FLASH);
    EXPECT_EQ(adapter_->FlashInfo.FlashSize, c.mapped) << c.good;
    EXPECT_EQ(adapter_->FlashInfo.FlashId, 0xBFD5) << c.good;
    HWL_DEVICE_ADDRESS mapping = 0;
    std::uint64_t physical = 0;
    ASSERT_EQ(HwlGetFlashAddress(adapter_, &mapping, &physical), HWL_SUCCESS);
    EXPECT_EQ(mapping, adapter_->FlashInfo.WindowVirtual);
    EXPECT_EQ(physical, kWindow + (bus_ - kFirstBus) * 0x100000u + 0x80000u);
    ASSERT_EQ(machine_.memory.mappings.size(), 2u);
    EXPECT_EQ(machine_.memory.mappings[1].size, c.mapped);
  }
  // No flash BAR: nothing mapped, and the slot says so.
  sim::Xge10Setup no_flash;
  no_flash.flash = std::nullopt;
  FitModel(0x1A10, no_flash);
  Open(XGE10_INIT_FLASH);
  HWL_DEVICE_ADDRESS mapping = 0;
  EXPECT_EQ(HwlGetFlashAddress(adapter_, &mapping, nullptr), HWL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(machine_.memory.mappings.size(), 1u);
}

// A mapping that fails is reported and leaves the record empty: the
// identification window (which must reach byte 0x5555) or the window after it.
TEST_F(Xge10Link, FailedFlashMappingIsReportedAndLeavesNothing) {
  FitModel(0x1A10, test::Xge10WithImage(test::Xge10Image(0x1A10, {{15, 0x0200}})));
  Open();
  for (const std::uint32_t limit : {0x5555u, 0x10000u}) {
    machine_.hwl_driver().map_limit = limit;
    EXPECT_EQ(_HwlXge10MapFlash(adapter_), HWL_MEMORY_MAPPING_FAILED) << std::hex << limit;
    EXPECT_EQ(adapter_->FlashInfo.FlashId, 0) << std::hex << limit;
    EXPECT_EQ(adapter_->FlashInfo.FlashSize, 0u) << std::hex << limit;
    EXPECT_EQ(adapter_->FlashInfo.WindowVirtual, 0u) << std::hex << limit;
    EXPECT_EQ(machine_.memory.mappings.size(), 1u) << std::hex << limit;
  }
  machine_.hwl_driver().map_limit = std::nullopt;
  HWL_DEVICE_ADDRESS mapping = 0;
  EXPECT_EQ(HwlGetFlashAddress(adapter_, &mapping, nullptr), HWL_FLASH_DOES_NOT_EXIST);
}

// The generic flash slots on the mapped window: write, verify, read, erase.
TEST_F(Xge10Link, GenericFlashSlotsWorkThroughTheWindow) {
  sim::Xge10Setup setup = test::Xge10WithImage(test::Xge10Image(0x1A10, {{15, 0}}));
  setup.flash = sim::Xge10Flash{.id = 0xBFD4, .size = 0x10000};
  FitModel(0x1A10, setup);
  Open(XGE10_INIT_FLASH);
  ASSERT_EQ(adapter_->FlashInfo.FlashSize, 0x10000u);
  std::vector<std::uint8_t> image(256);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), nullptr), HWL_SUCCESS);
  std::uint32_t mismatch = 0;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), static_cast<std::uint32_t>(image.size()), &mismatch, nullptr),
            HWL_SUCCESS);
  std::uint8_t byte = 0;
  ASSERT_EQ(HwlReadFlash8(adapter_, 3, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 21);
  ASSERT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlReadFlash8(adapter_, 3, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0xFF);
}

}  // namespace
}  // namespace xge10_test
