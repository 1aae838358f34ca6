// The shared code's set-up through its header: the MAC type and the
// shared-code initialisation, the PF reset, MAC-address checks, the link
// status with its media and PHY classes, the LED pins, filter control, the
// hardware configuration and the alternate-RAM (MFP) set-up with its core
// reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/lan40g/lan40g_commands.h"
#include "shared/lan40g/lan40g_common.h"
#include "shared/lan40g/lan40g_nvm.h"
#include "messages.h"
#include "support/lan40g_context_fixture.h"

namespace lan40g_test {
namespace {

class Lan40gSetup : public Lan40gContextTest {
 protected:
  std::uint32_t Writes(std::uint32_t offset) {
    std::uint32_t count = 0;
    for (const sim::RegisterAccess& access : nic().registers.log) count += access.offset == offset && access.write;
    return count;
  }
  std::uint64_t Milliseconds() const { return machine_.clock.Now() / sim::kMillisecond; }
};

// ---- identification ----

TEST_F(Lan40gSetup, TheMacTypeComesFromTheVendorAndDeviceIds) {
  struct Row {
    std::uint16_t vendor;
    std::uint16_t device;
    std::int32_t status;
    std::uint32_t mac_type;
  };
  const Row rows[] = {
      {0x7A1C, 0x5900, LAN40G_SUCCESS, LAN40G_MAC_PF},
      {0x7A1C, 0x590B, LAN40G_SUCCESS, LAN40G_MAC_PF},
      {0x7A1C, 0x5982, LAN40G_SUCCESS, LAN40G_MAC_VF},
      {0x7A1C, 0x5990, LAN40G_SUCCESS, LAN40G_MAC_GENERIC},
      {0x1234, 0x5900, LAN40G_ERR_DEVICE_NOT_SUPPORTED, 7},  // another vendor: the type kept
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    hw()->vendor_id = row.vendor;
    hw()->device_id = row.device;
    hw()->mac_type = 7;
    EXPECT_EQ(lan40g_set_mac_type(hw()), row.status);
    EXPECT_EQ(hw()->mac_type, row.mac_type);
    EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{"lan40g_set_mac_type found mac: " + std::to_string(row.mac_type) +
                                                    ", returns: " + std::to_string(row.status) + "\n"});
  }
}

TEST_F(Lan40gSetup, OnlyAPfIsInitialisedAndItsNvmDecides) {
  struct Row {
    const char* name;
    std::uint16_t vendor;
    std::uint16_t device;
    bool nvm_valid;
    std::int32_t status;
  };
  const Row rows[] = {
      {"PF", 0x7A1C, 0x5900, true, LAN40G_SUCCESS},
      {"PF with a blank NVM", 0x7A1C, 0x5900, false, LAN40G_ERR_NVM_BLANK_MODE},
      {"VF", 0x7A1C, 0x5980, true, LAN40G_ERR_DEVICE_NOT_SUPPORTED},
      {"other vendor", 0x1234, 0x5900, true, LAN40G_ERR_DEVICE_NOT_SUPPORTED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hw()->vendor_id = row.vendor;
    hw()->device_id = row.device;
    hw()->mac_type = LAN40G_MAC_UNKNOWN;
    hw()->get_link_info = 0;
    hw()->sr_size = 0;
    nic().nvm_valid = row.nvm_valid;
    nic().Apply();
    EXPECT_EQ(lan40g_init_shared_code(hw()), row.status);
    EXPECT_EQ(hw()->get_link_info, 1);
    EXPECT_EQ(hw()->sr_size != 0, row.device == 0x5900 && row.vendor == 0x7A1C);
  }
}

// ---- PF reset ----

TEST_F(Lan40gSetup, APfResetPollsUntilItsBitClearsThenSettles) {
  hw()->bus_func = 0x0102;
  SetRegister(0xB8180, 0x17F);
  const std::uint64_t start = Milliseconds();
  EXPECT_EQ(lan40g_pf_reset(hw()), LAN40G_SUCCESS);
  EXPECT_EQ(hw()->pf_id, 2);
  EXPECT_EQ(Register(0x78E8C) & 0x2, 0x2u);
  EXPECT_EQ(Register(0xB8180), 0x148u);
  EXPECT_EQ(Register(0x12A500) & 0x1, 0x1u);
  EXPECT_EQ(nic().pf_resets, 1u);
  EXPECT_EQ(Milliseconds() - start, 500u + 2000u);  // one 500-ms wait, then the settling time
}

TEST_F(Lan40gSetup, APfResetThatNeverCompletesFailsAfterTenWaits) {
  nic().timings.pf_reset_never = true;
  nic().Apply();
  const std::uint64_t start = machine_.clock.Now();
  EXPECT_EQ(lan40g_pf_reset(hw()), LAN40G_ERR_RESET_FAILED);
  const std::uint64_t waited = machine_.clock.Now() - start;
  EXPECT_GE(waited, 10 * (500 * sim::kMillisecond + sim::kMicrosecond));
  EXPECT_LT(waited, 10 * 501 * sim::kMillisecond);  // ten waits, no eleventh
  EXPECT_EQ(Register(0x12A500) & 0x1, 0u);
  EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{"PF reset polling failed to complete.\n"});
}

// ---- MAC address ----

TEST_F(Lan40gSetup, AMacAddressMustBeUnicastAndNotZero) {
  struct Row {
    std::uint8_t address[6];
    std::int32_t status;
    std::vector<std::string> trace;
  };
  const Row rows[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, LAN40G_ERR_MAC_ADDR, {"MAC address is multicast\n"}},
      {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, LAN40G_ERR_MAC_ADDR, {"MAC address is multicast\n"}},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, LAN40G_ERR_MAC_ADDR, {"MAC address is all zeros\n"}},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, LAN40G_SUCCESS, {}},
      {{0x02, 0x7A, 0x1C, 0x40, 0x00, 0x01}, LAN40G_SUCCESS, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address[0]);
    EXPECT_EQ(lan40g_validate_mac_addr(row.address), row.status);
    EXPECT_EQ(OwnMessages(TakeTrace()), row.trace);
  }
  EXPECT_EQ(lan40g_validate_mac_addr(nullptr), LAN40G_ERR_PARAM);
}

TEST_F(Lan40gSetup, TheMacAddressIsTheFirmwares) {
  StartAdminQueue();
  (void)TakeTrace();
  firmware().mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::uint8_t address[6] = {};
  EXPECT_EQ(lan40g_get_mac_address(hw(), address), LAN40G_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(address, address + 6),
            (std::vector<std::uint8_t>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
}

// ---- link ----

TEST_F(Lan40gSetup, TheLinkStatusIsFetchedOnlyWhileItIsDue) {
  StartAdminQueue();
  (void)TakeTrace();
  queue().logging = true;
  firmware().link = {.phy_type = 18, .speed = 4, .info = 0x01, .an_info = 2, .ext_info = 3};
  hw()->link.phy_type = 9;
  hw()->get_link_info = 1;
  EXPECT_EQ(lan40g_get_link_up(hw()), 1u);
  EXPECT_EQ(hw()->get_link_info, 0);
  EXPECT_EQ(hw()->link_old.phy_type, 9u);
  EXPECT_EQ(hw()->link.phy_type, 18u);
  EXPECT_EQ(hw()->link.link_speed, 4u);
  EXPECT_EQ(hw()->link.an_info, 2);
  EXPECT_EQ(hw()->link.ext_info, 3);
  EXPECT_EQ(hw()->link.lse_enabled, 1);
  ASSERT_EQ(queue().log.size(), 1u);
  EXPECT_EQ(queue().log[0].params[0], 3);  // link events on

  // Not due: the state kept, nothing asked.
  firmware().link.info = 0;
  EXPECT_EQ(lan40g_get_link_up(hw()), 1u);
  EXPECT_EQ(queue().log.size(), 1u);

  lan40g_link_state state{};
  EXPECT_EQ(lan40g_aq_get_link_status(hw(), false, &state, nullptr), LAN40G_SUCCESS);
  EXPECT_EQ(queue().log.back().params[0], 2);
  EXPECT_EQ(state.link_info, 0);
  EXPECT_EQ(state.lse_enabled, 0);
}

TEST_F(Lan40gSetup, MediaAndPhyClassFollowThePhyType) {
  StartAdminQueue();
  (void)TakeTrace();
  struct Row {
    std::uint8_t phy_type;
    std::uint32_t media;
    std::uint32_t phy_class;
  };
  const Row rows[] = {
      {1, 3, 2}, {4, 3, 4}, {17, 2, 1}, {18, 2, 2}, {20, 1, 3}, {26, 1, 4}, {12, 0, 0}, {0, 0, 2}, {27, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.phy_type));
    firmware().link.phy_type = row.phy_type;
    hw()->get_link_info = 1;
    EXPECT_EQ(lan40g_get_media_type(hw()), row.media);
    hw()->get_link_info = 1;
    EXPECT_EQ(lan40g_get_phy_class(hw()), row.phy_class);
  }

  // A failed fetch: link down, no class, the media of the type last fetched.
  firmware().return_codes[LAN40G_AQC_GET_LINK_STATUS] = 5;
  hw()->link.phy_type = 17;
  hw()->link.link_info = 1;
  hw()->get_link_info = 1;
  EXPECT_EQ(lan40g_get_link_up(hw()), 0u);
  EXPECT_EQ(lan40g_get_phy_class(hw()), 0u);
  EXPECT_EQ(lan40g_get_media_type(hw()), 2u);
  EXPECT_EQ(hw()->get_link_info, 1);
}

// ---- LEDs ----

TEST_F(Lan40gSetup, TheLedsAreTheMarkedPinsOfThisPort) {
  constexpr std::uint32_t kLed = 0x88100;
  hw()->func_caps.led_pins[2] = 1;
  hw()->func_caps.led_pins[5] = 1;
  SetRegister(kLed + 4 * 2, 0x7001);   // port 1, mode 7
  SetRegister(kLed + 4 * 5, 0x1A000);  // port 0, mode 0xA
  SetRegister(kLed + 4 * 9, 0x3000);   // port 0, but not marked
  EXPECT_EQ(lan40g_led_get(hw()), 0xAu);
  lan40g_led_set(hw(), 0x15);
  EXPECT_EQ(Register(kLed + 4 * 5), 0x15000u);
  EXPECT_EQ(Register(kLed + 4 * 2), 0x7001u);
  EXPECT_EQ(Register(kLed + 4 * 9), 0x3000u);
  hw()->port = 1;
  EXPECT_EQ(lan40g_led_get(hw()), 0x7u);
  hw()->port = 2;
  EXPECT_EQ(lan40g_led_get(hw()), 0u);
}

// ---- filter control ----

lan40g_filter_control_settings Codes(std::uint32_t code1, std::uint32_t code2, std::uint32_t code3,
                                     std::uint32_t code4) {
  return {.code1 = code1, .code2 = code2, .code3 = code3, .code4 = code4, .selector = 0, .enable1 = 0,
          .enable2 = 0, .enable3 = 0};
}

TEST_F(Lan40gSetup, FilterSettingsAreCheckedByRangeAndByTheRoomTheyNeed) {
  struct Row {
    const char* name;
    lan40g_filter_control_settings settings;
    std::uint32_t filter_room;
    std::uint32_t hash_room;
    std::int32_t status;
  };
  const Row rows[] = {
      {"code 3 is 6", Codes(0, 0, 6, 0), 0xFFFF, 0x3FFFFFF, LAN40G_ERR_PARAM},
      {"code 4 is 4", Codes(0, 0, 0, 4), 0xFFFF, 0x3FFFFFF, LAN40G_ERR_PARAM},
      {"code 1 is 11", Codes(11, 0, 0, 0), 0xFFFF, 0x3FFFFFF, LAN40G_ERR_PARAM},
      {"code 2 is 10", Codes(0, 10, 0, 0), 0xFFFF, 0x3FFFFFF, LAN40G_ERR_PARAM},
      {"the filter room just enough", Codes(0, 0, 2, 1), 4096 + 1024, 1536, LAN40G_SUCCESS},
      {"the filter room one short", Codes(0, 0, 2, 1), 4096 + 1023, 1536, LAN40G_ERR_INVALID_SIZE},
      {"the room above 16 bits does not count", Codes(0, 0, 0, 0), 0x10000 + 1535, 1536, LAN40G_ERR_INVALID_SIZE},
      {"the hash room just enough", Codes(10, 9, 0, 0), 1536, (1024u << 10) + (512u << 9), LAN40G_SUCCESS},
      {"the hash room one short", Codes(10, 9, 0, 0), 1536, (1024u << 10) + (512u << 9) - 1, LAN40G_ERR_INVALID_SIZE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetRegister(0xC20D0, row.filter_room);
    SetRegister(0xC2048, row.hash_room);
    EXPECT_EQ(lan40g_validate_filter_settings(hw(), &row.settings), row.status);
  }
}

TEST_F(Lan40gSetup, FilterControlWritesTheCodesAndLeavesAClearEnableAsItWas) {
  SetRegister(0xC20D0, 0xFFFF);
  SetRegister(0xC2048, 0x3FFFFFF);
  SetRegister(0x1C0AC0, 0x8005FFFF);
  nic().SetLogging(true);

  const lan40g_filter_control_settings bad = Codes(0, 0, 6, 0);
  EXPECT_EQ(lan40g_set_filter_control(hw(), &bad), LAN40G_ERR_PARAM);
  EXPECT_EQ(lan40g_set_filter_control(hw(), nullptr), LAN40G_ERR_PARAM);
  EXPECT_EQ(Writes(0x1C0AC0), 0u);
  EXPECT_EQ(Register(0x1C0AC0), 0x8005FFFFu);

  lan40g_filter_control_settings settings{
      .code1 = 3, .code2 = 2, .code3 = 1, .code4 = 1, .selector = 0, .enable1 = 1, .enable2 = 0, .enable3 = 1};
  EXPECT_EQ(lan40g_set_filter_control(hw(), &settings), LAN40G_SUCCESS);
  // Codes 3 | 2 << 5 | 1 << 10 | 1 << 14; bit 16 cleared (selector 0); bits 17 and
  // 19 set; bit 18 kept from before, as is bit 31.
  EXPECT_EQ(Register(0x1C0AC0), 0x800E4443u);
  settings.selector = 1;
  EXPECT_EQ(lan40g_set_filter_control(hw(), &settings), LAN40G_SUCCESS);
  EXPECT_EQ(Register(0x1C0AC0), 0x800F4443u);
}

// ---- hardware configuration ----

TEST_F(Lan40gSetup, TheHardwareConfigurationNeedsTheNvmAutoload) {
  hw()->pf_id = 3;
  SetRegister(0x442F0, 0xABCDEF0F);
  SetRegister(0xAE080, 0x12345670);
  EXPECT_EQ(lan40g_configure_hw(hw()), LAN40G_SUCCESS);
  EXPECT_EQ(Register(0xB8180), 8u);
  EXPECT_EQ(Register(0xC0800 + 12), 0x10003u);
  EXPECT_EQ(Register(0xC0C00 + 12), 3u);
  EXPECT_EQ(Register(0xC0B00 + 12), 0x80000000u);
  EXPECT_EQ(Register(0x442F0), 0xABCDEF01u);
  EXPECT_EQ(Register(0xAE080), 0x12345671u);
  EXPECT_EQ(Register(0x246280), 2u);

  SetRegister(0x246280, 0);
  nic().autoload_ok = false;
  nic().Apply();
  EXPECT_EQ(lan40g_configure_hw(hw()), LAN40G_ERR_NVM);
  EXPECT_EQ(Register(0x246280), 0u);
  EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{"NVM Autoload failed : Error Configuring HW\n"});
}

// ---- alternate RAM (MFP) ----

TEST_F(Lan40gSetup, TheAlternateStructureIsWrittenPerPfAndAFailureDoesNotStopIt) {
  StartAdminQueue();
  (void)TakeTrace();
  firmware().return_codes[LAN40G_AQC_WRITE_ALT_RAM] = 5;
  EXPECT_EQ(lan40g_configure_alternate_structure(hw(), 2), LAN40G_SUCCESS);  // the write-done's status
  EXPECT_EQ(OwnMessages(TakeTrace()), (std::vector<std::string>{
                             "Start alt ram config for 2 pfs\n",
                             "AQ command set outer vlan tag priority failed Opcode 900 AQ Error: 5\n",
                             "AQ command set outer vlan tag priority failed Opcode 900 AQ Error: 5\n",
                             "AQ command sent Status : Success\n",
                             "end atr ram config , status = 0x0\n",
                         }));
  firmware().return_codes.clear();
  firmware().return_codes[LAN40G_AQC_ALT_RAM_WRITE_DONE] = 5;
  EXPECT_EQ(lan40g_configure_alternate_structure(hw(), 1), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(nic().firmware().alt_ram[41], 0x80000001u);
  EXPECT_EQ(nic().firmware().alt_ram[38], 0x80000000u);
  EXPECT_EQ(OwnMessages(TakeTrace()), (std::vector<std::string>{
                             "Start alt ram config for 1 pfs\n",
                             "AQ command sent Status : Success\n",
                             "PF[0], after alternate_set_outer _vlan_user_priority , status = 0x0\n",
                             "AQ command alternate_write_done failed Opcode 904 AQ Error: 5\n",
                             "end atr ram config , status = 0xffffffcb\n",
                         }));
}

TEST_F(Lan40gSetup, TheMfpSetUpRunsOnlyOnPf0WhenAsked) {
  nic().SetLogging(true);
  hw()->pf_id = 1;
  EXPECT_EQ(lan40g_init_mfp_altram(hw(), 1), LAN40G_SUCCESS);
  EXPECT_TRUE(nic().registers.log.empty());
  hw()->pf_id = 0;
  EXPECT_EQ(lan40g_init_mfp_altram(hw(), 2), LAN40G_ERR_CONFIG);
  EXPECT_TRUE(nic().registers.log.empty());
  EXPECT_EQ(lan40g_init_mfp_altram(hw(), 1), LAN40G_SUCCESS);  // not partitioned
  EXPECT_EQ(OwnMessages(TakeTrace()), std::vector<std::string>{"MFP Flex10 mode disabled\n"});
  EXPECT_EQ(nic().core_resets, 0u);
}

TEST_F(Lan40gSetup, TheMfpSetUpResetsTheCoreAndBringsTheQueueBack) {
  StartAdminQueue();
  (void)TakeTrace();
  nic().partitioned = true;
  nic().pf_count = 2;
  nic().Apply();
  EXPECT_EQ(lan40g_init_mfp_altram(hw(), 1), LAN40G_SUCCESS);
  EXPECT_EQ(nic().core_resets, 1u);
  EXPECT_EQ(nic().firmware().alt_ram[71], 0x80000002u);
  EXPECT_EQ(nic().firmware().alt_ram[68], 0x80000000u);
  const std::vector<std::string> trace = OwnMessages(TakeTrace());
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0], "MFP Flex10 mode enabled\n");
  EXPECT_EQ(trace[trace.size() - 2].rfind("wait for CoreR done #", 0), 0u);
  EXPECT_EQ(trace.back().rfind("LAN40G_GLNVM_ULD = 0x", 0), 0u);
  EXPECT_EQ(lan40g_aq_get_firmware_version(hw(), nullptr, nullptr, nullptr, nullptr, nullptr), LAN40G_SUCCESS);
}

TEST_F(Lan40gSetup, ACoreResetThatNeverEndsStillBringsTheQueueBack) {
  StartAdminQueue();
  (void)TakeTrace();
  nic().partitioned = true;
  nic().timings.reset_never_done = true;
  nic().Apply();
  lan40g_polls.core_reset_done = 3;
  const std::uint64_t start = Milliseconds();
  EXPECT_EQ(lan40g_init_mfp_altram(hw(), 1), LAN40G_ERR_TIMEOUT);
  // Past the alternate structure: 1000 ms, three 50-ms waits, 100 ms on each side of the queue.
  EXPECT_GE(Milliseconds() - start, 1000u + 3 * 50 + 200);
  const std::vector<std::string> trace = OwnMessages(TakeTrace());
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "wait for Reset done timeout\n");
  EXPECT_EQ(lan40g_aq_get_firmware_version(hw(), nullptr, nullptr, nullptr, nullptr, nullptr), LAN40G_SUCCESS);
}

TEST_F(Lan40gSetup, ThePacketTypeTableHoldsEachIndexInItsLowByte) {
  lan40g_internally_validate_ptype_table();
  EXPECT_EQ(OwnMessages(TakeTrace()), (std::vector<std::string>{"internally_validate_ptype_table\n", "Table size:  0x100\n"}));
}

}  // namespace
}  // namespace lan40g_test
