// The tessal operation set: its slots, the MAC reset with its double reset
// and storage address, the SMBI/REGSMP guard of the firmware resource
// register and the resource protocol on it, LED blinking, the thermal
// sensor behind the PHY, and the link and media answers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_mbx.h"
#include "shared/lan10g/lan10g_nvm.h"
#include "shared/lan10g/lan10g_phy.h"
#include "shared/lan10g/lan10g_polls.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kHostInterface = LAN10G_SWFW_HOST_INTERFACE;
constexpr std::uint32_t Firmware(std::uint32_t resources) { return resources << 5; }

class Tessal : public ChipTest {
 protected:
  // The trace lines the reset prints itself.
  Lines ResetLines() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.find(" lan10g_reset_hw_tessal:") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

// ---- operation set ------------------------------------------------------------------------

TEST_F(Tessal, FillerSetsTheGenerationsSlotsAndLeavesLaterOnesEmpty) {
  for (const std::uint16_t id : {kTessal, kTessalReduced}) {
    SCOPED_TRACE(testing::Message() << std::hex << id);
    UseChip(id);
    const bool reduced = id == kTessalReduced;
    const lan10g_mac_ops& mac = hw_.mac.ops;
    EXPECT_EQ(hw_.mac.reduced_platform, reduced ? 1 : 0);
    EXPECT_EQ(mac.reset_hw, lan10g_reset_hw_tessal);
    EXPECT_EQ(mac.start_hw, lan10g_start_hw_tessal);
    EXPECT_EQ(mac.init_hw, lan10g_init_hw_generic);
    EXPECT_EQ(mac.get_media_type, lan10g_get_media_type_tessal);
    EXPECT_EQ(mac.get_supported_physical_layer, lan10g_get_supported_physical_layer_tessal);
    EXPECT_EQ(mac.acquire_swfw_sync, lan10g_acquire_swfw_sync_tessal);
    EXPECT_EQ(mac.release_swfw_sync, lan10g_release_swfw_sync_tessal);
    EXPECT_EQ(mac.get_link_capabilities, lan10g_get_link_capabilities_tessal);
    EXPECT_EQ(mac.setup_link, reduced ? nullptr : lan10g_setup_mac_link_tessal);
    EXPECT_EQ(mac.check_link, lan10g_check_mac_link_generic);
    EXPECT_EQ(mac.blink_led_start, lan10g_blink_led_start_tessal);
    EXPECT_EQ(mac.blink_led_stop, lan10g_blink_led_stop_tessal);
    EXPECT_EQ(hw_.mbx.ops.init_mbx_params, lan10g_init_mbx_params_pf);
    EXPECT_EQ(mac.get_thermal_sensor_data, lan10g_get_thermal_sensor_data_tessal);
    EXPECT_EQ(mac.init_thermal_sensor_thresh, lan10g_init_thermal_sensor_thresh_tessal);
    EXPECT_EQ(mac.enable_relaxed_ordering, lan10g_enable_relaxed_ordering_gen2);
    EXPECT_EQ(mac.get_device_caps, lan10g_get_device_caps_generic);
    EXPECT_EQ(mac.get_san_mac_addr, lan10g_get_san_mac_addr_generic);
    EXPECT_EQ(mac.get_wwn_prefix, lan10g_get_wwn_prefix_generic);
    EXPECT_EQ(mac.get_fcoe_boot_status, lan10g_get_fcoe_boot_status_generic);
    EXPECT_EQ(mac.set_vmdq, lan10g_set_vmdq_generic);
    EXPECT_EQ(mac.get_rx_up2tc_map, lan10g_get_rx_up2tc_map_generic);
    EXPECT_EQ(mac.read_analog_reg8, nullptr);
    EXPECT_EQ(mac.write_analog_reg8, nullptr);
    EXPECT_EQ(mac.dmac_config, nullptr);
    EXPECT_EQ(hw_.phy.ops.init_phy_ops, lan10g_init_phy_ops_generic);
    EXPECT_EQ(hw_.phy.ops.reset_phy, nullptr);
    EXPECT_EQ(hw_.mac.rar_highest_used, 1u);
    EXPECT_EQ(hw_.mac.rar_count, 128u);
    EXPECT_EQ(hw_.mac.rx_buffer_kb, 384u);
  }
}

// ---- reset --------------------------------------------------------------------------------

TEST_F(Tessal, ResetSetsTheBufferTheAddressesAndTheSensor) {
  using SanSlot = std::int32_t (*)(lan10g_hw*, std::uint8_t*);
  const struct Case {
    const char* name;
    std::uint16_t id;
    SanSlot san;
    std::uint32_t fwsm;
    std::uint64_t elapsed_ms;
    std::uint32_t rar_count;
  } kCases[] = {
      {"storage address: the last entry", kTessal, StorageAddress, 0x1, 102, 127},
      {"unusable storage address", kTessal, UnusableStorageAddress, 0x0, 102, 128},
      {"reduced platform: a second more, no storage slot", kTessalReduced, nullptr, 0x1, 1102, 128},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseChip(c.id);
    Mac().Set(LAN10G_STATUS, 0);  // bus mastering already off
    Mac().Set(LAN10G_RAL(0), 0xAA211B00);
    Mac().Set(LAN10G_RAH(0), 0xCCBB);
    Mac().Set(LAN10G_FWSM, c.fwsm);
    hw_.mac.ops.get_san_mac_addr = c.san;
    hw_.mac.ops.get_wwn_prefix = Prefixes;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);

    ASSERT_EQ(lan10g_reset_hw(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(ElapsedUs() / 1000, c.elapsed_ms);
    EXPECT_EQ(Value(LAN10G_RXPBSIZE(0)), 0x60000u);
    EXPECT_EQ(hw_.mac.permanent_addr[0], 0x00);
    EXPECT_EQ(hw_.mac.permanent_addr[5], 0xCC);
    EXPECT_EQ(hw_.mac.rar_count, c.rar_count);
    const bool san = c.rar_count == 127;
    EXPECT_EQ(Value(LAN10G_RAL(127)), san ? 0x33221102u : 0u);
    EXPECT_EQ(Value(LAN10G_RAH(127)), san ? LAN10G_RAH_AV | 0x5544u : 0u);
    EXPECT_EQ(hw_.mac.san_rar_index, san ? 127 : 0);
    EXPECT_EQ(hw_.mac.node_name_prefix, 0x1234);
    EXPECT_EQ(hw_.mac.port_name_prefix, 0x5678);
    EXPECT_EQ(hw_.mac.external_thermal_sensor, c.fwsm);
    // One reset: the bit ORed into the control register the stop left.
    Lines ctrl_writes;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == LAN10G_CTRL) ctrl_writes.push_back(Write(a.offset, static_cast<std::uint32_t>(a.value)));
    }
    EXPECT_EQ(ctrl_writes, (Lines{Write(LAN10G_CTRL, 0x4), Write(LAN10G_CTRL, 0x04000004)}));
    EXPECT_TRUE(ResetLines().empty());
  }
}

// Reset bits that stay set are reported and the reset goes on; a double
// reset is decided by its second round.
TEST_F(Tessal, ResetFailureIsReportedAndTheSecondOfADoubleResetDecides) {
  const sim::RegisterChange stays_a_ms[] = {{.trigger = LAN10G_CTRL,
                                             .trigger_bits = LAN10G_CTRL_RST,
                                             .target = LAN10G_CTRL,
                                             .bits = LAN10G_CTRL_RST,
                                             .after_us = 1000}};
  // Only the first reset after power-up is slow.
  const sim::RegisterChange first_slow[] = {
      {.trigger = LAN10G_CTRL, .target = LAN10G_CTRL, .bits = LAN10G_CTRL_RST, .after_us = 50'000}};
  const std::string kFailed = "00000040 lan10g_reset_hw_tessal: Reset polling failed to complete.\n";
  const struct Case {
    const char* name;
    std::span<const sim::RegisterChange> changes;
    bool twice;
    std::int32_t status;
    std::uint64_t elapsed_ms;
    Lines trace;
  } kCases[] = {
      {"bits stay set", stays_a_ms, false, LAN10G_ERR_RESET_FAILED, 102, {kFailed}},
      {"double reset", {}, true, LAN10G_SUCCESS, 202, {}},
      {"double reset whose first round is slow", first_slow, true, LAN10G_SUCCESS, 202, {kFailed}},
      {"double reset whose rounds both fail", stays_a_ms, true, LAN10G_ERR_RESET_FAILED, 202, {kFailed, kFailed}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseChip(kTessal, c.changes);
    Mac().Set(LAN10G_STATUS, 0);
    // The NVM's names are not what this looks at.
    hw_.mac.ops.get_san_mac_addr = UnusableStorageAddress;
    hw_.mac.ops.get_wwn_prefix = Prefixes;
    if (c.twice) hw_.mac.reset_flags = LAN10G_RESET_TWICE;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    EXPECT_EQ(lan10g_reset_hw(&hw_), c.status);
    EXPECT_EQ(ElapsedUs() / 1000, c.elapsed_ms);
    EXPECT_EQ(ResetLines(), c.trace);
    EXPECT_EQ(hw_.mac.reset_flags, 0);
    EXPECT_EQ(Value(LAN10G_RXPBSIZE(0)), 0x60000u) << "the reset went on";
    EXPECT_EQ(hw_.mac.rar_count, 128u);
  }
}

// ---- semaphores ---------------------------------------------------------------------------

struct AcquireCase {
  const char* name;
  std::uint16_t mask;
  std::uint32_t sync;  // SW_FW_SYNC before
  bool smbi_held = false;
  bool regsmp_held = false;
  bool no_semaphores = false;
  bool firmware_lets_go = false;  // firmware's PHY0 bit clears 12 ms in
  std::int32_t status = LAN10G_SUCCESS;
  std::uint32_t sync_after = 0;
  std::uint64_t elapsed_us = 0;
  Lines trace = {};
};

// Every road of the acquire, with 3 attempts and 4 polls for each semaphore.
TEST_F(Tessal, AcquireOutcomes) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.swfw_sync = 3;
  lan10g_polls.smbi = 4;
  lan10g_polls.regsmp = 4;
  const std::string kSmbi =
      "00000040 lan10g_get_swfw_sync_semaphore: Software semaphore SMBI between device drivers not granted.\n";
  const std::string kRegsmp = "00000040 lan10g_get_swfw_sync_semaphore: REGSMP Software NVM semaphore not granted.\n";
  const AcquireCase kCases[] = {
      {.name = "free", .mask = kPhy0, .sync = 0, .sync_after = kPhy0},
      {.name = "others' bits stay",
       .mask = kPhy0,
       .sync = kPhy1 | Firmware(kMacCsr) | LAN10G_SWFW_HW_NVM,
       .sync_after = kPhy0 | kPhy1 | Firmware(kMacCsr) | LAN10G_SWFW_HW_NVM},
      {.name = "firmware keeps it: taken over after the attempts",
       .mask = kPhy0,
       .sync = Firmware(kPhy0),
       .sync_after = kPhy0 | Firmware(kPhy0),
       .elapsed_us = 20'000},
      {.name = "the hardware keeps the NVM: taken over",
       .mask = kEeprom,
       .sync = LAN10G_SWFW_HW_NVM,
       .sync_after = kEeprom | LAN10G_SWFW_HW_NVM,
       .elapsed_us = 20'000},
      {.name = "a driver left its bit: every software bit cleared",
       .mask = kPhy0,
       .sync = kPhy0 | kMacCsr | Firmware(kPhy1),
       .status = LAN10G_ERR_SWFW_SYNC,
       .sync_after = Firmware(kPhy1),
       .elapsed_us = 15'000},
      {.name = "let go after the last attempt: taken",
       .mask = kPhy0,
       .sync = Firmware(kPhy0),
       .firmware_lets_go = true,
       .sync_after = kPhy0,
       .elapsed_us = 15'000},
      {.name = "the host interface has no firmware bit",
       .mask = kHostInterface,
       .sync = Firmware(kHostInterface),
       .sync_after = kHostInterface | Firmware(kHostInterface)},
      {.name = "the host interface kept by another driver",
       .mask = kHostInterface,
       .sync = kHostInterface,
       .status = LAN10G_ERR_SWFW_SYNC,
       .sync_after = kHostInterface,
       .elapsed_us = 15'000,
       .trace = {"00000040 lan10g_acquire_swfw_sync_tessal: Failed to get SW only semaphore"}},
      {.name = "SMBI not granted",
       .mask = kPhy0,
       .sync = 0,
       .smbi_held = true,
       .status = LAN10G_ERR_SWFW_SYNC,
       .elapsed_us = 200,
       .trace = {kSmbi}},
      {.name = "REGSMP not granted",
       .mask = kPhy0,
       .sync = 0,
       .regsmp_held = true,
       .status = LAN10G_ERR_SWFW_SYNC,
       .sync_after = LAN10G_SWFW_REGSMP,
       .elapsed_us = 200,
       .trace = {kRegsmp}},
      {.name = "no semaphores: SMBI not asked",
       .mask = kPhy0,
       .sync = 0,
       .smbi_held = true,
       .no_semaphores = true,
       .sync_after = kPhy0},
  };
  const sim::RegisterChange lets_go[] = {
      {.trigger = LAN10G_SW_FW_SYNC, .target = LAN10G_SW_FW_SYNC, .bits = Firmware(kPhy0), .after_us = 12'000}};
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const AcquireCase& c : kCases) {
    SCOPED_TRACE(c.name);
    UseChip(kTessal, c.firmware_lets_go ? std::span<const sim::RegisterChange>(lets_go)
                                        : std::span<const sim::RegisterChange>{});
    Hold(c.smbi_held, c.regsmp_held);
    Mac().Set(LAN10G_SW_FW_SYNC, Mac().Value(LAN10G_SW_FW_SYNC) | c.sync);
    hw_.mac.no_semaphores = c.no_semaphores ? 1 : 0;
    Mac().log.clear();
    EXPECT_EQ(lan10g_acquire_swfw_sync_api(&hw_, c.mask), c.status);
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC), c.sync_after);
    EXPECT_EQ(ElapsedUs(), c.elapsed_us);
    EXPECT_EQ(Trace(), c.trace);
    // Nothing is left taken; a semaphore another holds is not written.
    EXPECT_EQ(Value(LAN10G_SWSM), c.smbi_held ? LAN10G_SWSM_SMBI : 0u);
    if (c.smbi_held) {
      EXPECT_EQ(AccessesOf(LAN10G_SW_FW_SYNC) == 0, !c.no_semaphores);
    }
    if (c.no_semaphores) {
      EXPECT_EQ(AccessesOf(LAN10G_SWSM), 0u);
    }
    if (c.regsmp_held) {
      EXPECT_EQ(AccessesOf(LAN10G_SW_FW_SYNC), 4u) << "REGSMP polled, never written";
      for (const sim::RegisterAccess& a : Mac().log) EXPECT_FALSE(a.write && a.offset == LAN10G_SW_FW_SYNC);
    }
  }
}

// The one run at full length: another driver keeps the host interface
// through 200 attempts 5 ms apart, each taking and giving back both
// semaphores.
TEST_F(Tessal, HostInterfaceKeptThrough200AttemptsFails) {
  UseChip(kTessal);
  Mac().Set(LAN10G_SW_FW_SYNC, kHostInterface);
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  EXPECT_EQ(lan10g_acquire_swfw_sync_tessal(&hw_, kHostInterface), LAN10G_ERR_SWFW_SYNC);
  EXPECT_EQ(ElapsedUs() / 1000, 1000u);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_acquire_swfw_sync_tessal: Failed to get SW only semaphore"}));
  std::size_t taken = 0;
  for (const sim::SemaphoreEvent& e : semaphores_->log) taken += e.change == sim::SemaphoreChange::kTakenByRead;
  EXPECT_EQ(taken, 400u) << "SMBI and REGSMP once an attempt";
  EXPECT_EQ(Value(LAN10G_SW_FW_SYNC), kHostInterface);
  EXPECT_EQ(Value(LAN10G_SWSM), 0u);
}

// Each guard's give-up at full length, once: 2000 polls 50 us apart.
TEST_F(Tessal, EachGuardGivesUpAfter2000PollsWithItsLine) {
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  UseChip(kTessal);
  Hold(true, false);
  EXPECT_EQ(lan10g_get_swfw_sync_semaphore(&hw_), LAN10G_ERR_EEPROM);
  EXPECT_EQ(ElapsedUs() / 1000, 100u);
  EXPECT_EQ(AccessesOf(LAN10G_SWSM), 2000u);
  EXPECT_EQ(AccessesOf(LAN10G_SW_FW_SYNC), 0u);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_get_swfw_sync_semaphore: Software semaphore SMBI between device drivers "
                            "not granted.\n"}));

  UseChip(kTessal);
  Hold(false, true);
  EXPECT_EQ(lan10g_get_swfw_sync_semaphore(&hw_), LAN10G_ERR_EEPROM);
  EXPECT_EQ(ElapsedUs() / 1000, 100u);
  EXPECT_EQ(AccessesOf(LAN10G_SW_FW_SYNC), 2000u) << "polled only";
  EXPECT_EQ(Value(LAN10G_SWSM), 0u) << "SMBI given back";
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_get_swfw_sync_semaphore: REGSMP Software NVM semaphore not granted.\n"}));
}

// Release clears exactly the caller's bits under both semaphores, and
// clears them even when the semaphores cannot be had.
TEST_F(Tessal, ReleaseClearsOnlyTheCallersBits) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.smbi = 4;
  UseChip(kTessal);
  Mac().Set(LAN10G_SW_FW_SYNC, kPhy0 | kPhy1 | Firmware(kEeprom));
  lan10g_release_swfw_sync_api(&hw_, kPhy0);
  EXPECT_EQ(Value(LAN10G_SW_FW_SYNC), kPhy1 | Firmware(kEeprom));
  EXPECT_EQ(Value(LAN10G_SWSM), 0u);
  std::size_t taken = 0;
  for (const sim::SemaphoreEvent& e : semaphores_->log) taken += e.change == sim::SemaphoreChange::kTakenByRead;
  EXPECT_EQ(taken, 2u);

  Hold(true, false);
  lan10g_release_swfw_sync_api(&hw_, kPhy1);
  EXPECT_EQ(Value(LAN10G_SW_FW_SYNC), Firmware(kEeprom));
}

// ---- LED blinking -------------------------------------------------------------------------

TEST_F(Tessal, BlinkingForcesALinkThatIsDownAndStoppingGivesItBack) {
  for (const bool link_up : {false, true}) {
    SCOPED_TRACE(link_up ? "link up" : "link down");
    UseChip(kTessal);
    Mac().Set(LAN10G_LINKS, link_up ? LAN10G_LINKS_UP : 0);
    Mac().Set(LAN10G_MACC, 0x100);
    Mac().Set(LAN10G_LEDCTL, 0x00000E04);
    ASSERT_EQ(lan10g_blink_led_start(&hw_, 1), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_MACC), link_up ? 0x100u : 0x70101u);
    EXPECT_EQ(AccessesOf(LAN10G_MACC), link_up ? 0u : 2u);
    EXPECT_EQ(Value(LAN10G_LEDCTL), 0x00008004u);
    EXPECT_EQ(Accesses().back(), Read(LAN10G_STATUS)) << "flushed";

    ASSERT_EQ(lan10g_blink_led_stop(&hw_, 1), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_MACC), 0x100u);
    EXPECT_EQ(Value(LAN10G_LEDCTL), 0x00000404u);
    EXPECT_EQ(Accesses().back(), Read(LAN10G_STATUS));
  }
  // No LED 4: nothing touched (the shift would leave the register).
  Mac().log.clear();
  EXPECT_EQ(lan10g_blink_led_start(&hw_, 4), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(lan10g_blink_led_stop(&hw_, 32), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(Mac().log.empty());
}

// ---- thermal sensor -----------------------------------------------------------------------

TEST_F(Tessal, ThermalSensorIsReadOnTheFirstFunctionWithAnExternalSensor) {
  const struct Case {
    const char* name;
    std::uint32_t status_register;
    std::uint8_t sensor;
    bool phy;
    std::int32_t status;
  } kCases[] = {
      {"first function", 0x0, 1, true, LAN10G_SUCCESS},
      {"second function: not asked", 0x4, 1, true, LAN10G_NOT_IMPLEMENTED},
      {"no external sensor", 0x0, 0, true, LAN10G_ERR_THERMAL_SENSOR},
      {"an empty PHY read slot", 0x0, 1, false, LAN10G_NOT_IMPLEMENTED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseChip(kTessal);
    if (c.phy) UseTestPhy();
    if (!c.phy) hw_.phy.ops.read_phy_reg = nullptr;
    Mac().Set(LAN10G_STATUS, c.status_register);
    Mac().Set(PhyAt(kThermalDevice, kTemperature), 0x3A07);
    Mac().Set(PhyAt(kThermalDevice, kCaution), 0x5501);
    Mac().Set(PhyAt(kThermalDevice, kMaxOperating), 0x6E02);
    hw_.mac.external_thermal_sensor = c.sensor;
    for (lan10g_thermal_sensor& s : hw_.mac.thermal_sensors) s = {9, 9, 9, 9};

    EXPECT_EQ(lan10g_init_thermal_sensor_thresh(&hw_), c.status);
    EXPECT_EQ(lan10g_get_thermal_sensor_data(&hw_), c.status);
    const bool read = c.status == LAN10G_SUCCESS;
    const lan10g_thermal_sensor& s = hw_.mac.thermal_sensors[0];
    EXPECT_EQ(s.location, read ? 1 : 0) << "cleared first";
    EXPECT_EQ(s.temperature, read ? 0x3A : 0);
    EXPECT_EQ(s.caution_threshold, read ? 0x55 : 0);
    EXPECT_EQ(s.max_op_threshold, read ? 0x6E : 0);
    EXPECT_EQ(hw_.mac.thermal_sensors[2].location, 0);
    EXPECT_EQ(AccessesOf(PhyAt(kThermalDevice, kTemperature)), read ? 1u : 0u);
  }
}

// ---- media, link, physical layers, start --------------------------------------------------

std::uint32_t gSetupSpeed = 0;
std::int32_t SetupPhyLinkSpeed(lan10g_hw*, std::uint32_t speed, bool) {
  gSetupSpeed = speed;
  return -8;
}

TEST_F(Tessal, CopperAnswersComeFromThePhy) {
  UseChip(kTessal);
  EXPECT_EQ(lan10g_get_media_type(&hw_), lan10g_media_copper);
  std::uint32_t speed = 1;
  bool autoneg = false;
  // An empty PHY table's answers pass through.
  hw_.phy.ops = {};
  EXPECT_EQ(lan10g_get_link_capabilities(&hw_, &speed, &autoneg), LAN10G_NOT_IMPLEMENTED);
  EXPECT_EQ(speed, 0u);
  EXPECT_TRUE(autoneg);
  EXPECT_EQ(lan10g_get_supported_physical_layer(&hw_), 0u);
  EXPECT_EQ(lan10g_setup_link(&hw_, LAN10G_SPEED_10GB_FULL, false), LAN10G_NOT_IMPLEMENTED);

  UseTestPhy();
  hw_.phy.ops.setup_phy_link_speed = SetupPhyLinkSpeed;
  Mac().Set(PhyAt(1, kPmaSpeedAbility), 0x0031);
  EXPECT_EQ(lan10g_get_link_capabilities(&hw_, &speed, &autoneg), LAN10G_SUCCESS);
  EXPECT_EQ(speed, LAN10G_SPEED_10GB_FULL | LAN10G_SPEED_1GB_FULL | LAN10G_SPEED_100_FULL);
  EXPECT_EQ(lan10g_setup_link(&hw_, LAN10G_SPEED_1GB_FULL, true), -8);
  EXPECT_EQ(gSetupSpeed, LAN10G_SPEED_1GB_FULL);
  const struct {
    std::uint16_t ability;
    std::uint32_t layers;
  } kLayers[] = {{0x0004, 0x1}, {0x0020, 0x2}, {0x0080, 0x4}, {0xFF5B, 0x0}, {0x00A4, 0x7}};
  for (const auto& l : kLayers) {
    Mac().Set(PhyAt(1, kPmaExtendedAbility), l.ability);
    EXPECT_EQ(lan10g_get_supported_physical_layer(&hw_), l.layers) << std::hex << l.ability;
  }

  // The emulation platform runs at 1 Gb/s without negotiation or PHY.
  UseChip(kTessalReduced);
  UseTestPhy();
  Mac().Set(PhyAt(1, kPmaSpeedAbility), 0x0031);
  EXPECT_EQ(lan10g_get_link_capabilities(&hw_, &speed, &autoneg), LAN10G_SUCCESS);
  EXPECT_EQ(speed, LAN10G_SPEED_1GB_FULL);
  EXPECT_FALSE(autoneg);
  EXPECT_EQ(AccessesOf(PhyAt(1, kPmaSpeedAbility)), 0u);
}

TEST_F(Tessal, StartRunsTheSecondStepOnlyAfterAGoodFirst) {
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good ? "good" : "flow control refused");
    UseChip(kTessal);
    hw_.fc.ieee_strict = good ? 0 : 1;
    hw_.fc.mode_wanted = lan10g_fc_rx_pause;
    EXPECT_EQ(lan10g_start_hw(&hw_), good ? LAN10G_SUCCESS : LAN10G_ERR_INVALID_LINK_SETTINGS);
    EXPECT_EQ(hw_.phy.media, lan10g_media_copper);
    EXPECT_EQ(AccessesOf(LAN10G_RTTDQSEL), good ? 2u : 0u);
    EXPECT_EQ(AccessesOf(LAN10G_DCA_RXCTRL(1)), good ? 2u : 0u);
  }
}

}  // namespace
}  // namespace lan10g_test
