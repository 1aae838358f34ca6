// The physical layer, the MSI-X window, EEE fields and switches, K1 and the
// MAC control bit.
#include <algorithm>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_power.h"
#include "hwl_features.h"
#include "hwl_status.h"
#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

using Gbe1Power = Gbe1Test;

constexpr std::uint32_t kSerdesSelect = 0x0034;
constexpr std::uint32_t kPcsLinkControl = 0x4208;
constexpr std::uint32_t kEeeControl = 0x0E30;
constexpr std::uint32_t kEeeTimers = 0x0E34;

std::size_t Writes(const sim::Lan1g& nic) {
  return static_cast<std::size_t>(std::count_if(nic.log().begin(), nic.log().end(),
                                                [](const auto& access) { return access.write; }));
}

TEST_F(Gbe1Power, PhysicalLayerFromTheLinkMode) {
  Fit(DeviceIdOfCode(52));
  Open();
  EXPECT_EQ(HwlGbe1GetPhysicalLayer(adapter_), 0u);
  EXPECT_EQ(std::string(HwlGetPhysicalLayerName(0)), "Unknown");

  Fit(DeviceIdOfCode(65));
  Open();
  const struct {
    std::uint32_t mode;
    std::uint32_t code;
    const char* name;
  } cases[] = {{0x000000, 2, "Copper"}, {0x400000, 5, "1000BASE-KX"}, {0x800000, 3, "SGMII"}, {0xC00000, 4, "SerDes"}};
  for (const auto& c : cases) {
    nic_->registers.Set(kExtendedControl, 0x1000 | c.mode);
    EXPECT_EQ(HwlGbe1GetPhysicalLayer(adapter_), c.code);
    EXPECT_EQ(std::string(HwlGetPhysicalLayerName(c.code)), c.name);
  }
}

TEST_F(Gbe1Power, SettingThePhysicalLayer) {
  // Below 64 there is no KX: refused before anything is written.
  Fit(DeviceIdOfCode(62));
  Open();
  std::size_t before = Writes(*nic_);
  EXPECT_EQ(HwlGbe1SetPhysicalLayer(adapter_, 5), 1u);
  EXPECT_EQ(Writes(*nic_), before);
  Fit(DeviceIdOfCode(52));
  Open();
  EXPECT_EQ(HwlGbe1SetPhysicalLayer(adapter_, 2), status::kTheAdapterDoesNotSupportThisFeature);

  Fit(DeviceIdOfCode(64));
  Open();
  const struct {
    std::uint32_t code;
    std::uint32_t control;
    std::uint32_t serdes;
    std::uint32_t pcs;
  } cases[] = {
      {3, 0x00801000, 0x00000000, 0x00010001},  // SGMII: PCS on, forced link off
      {4, 0x00C01000, 0x00000004, 0x00050001},  // SerDes
      {5, 0x00401000, 0x00000000, 0x00000001},  // KX
      {2, 0x00001000, 0x00000004, 0x00040001},  // copper: only the link mode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    nic_->registers.Set(kExtendedControl, 0x00C01000);
    nic_->registers.Set(kSerdesSelect, 0x4);
    nic_->registers.Set(kPcsLinkControl, 0x00040001);
    EXPECT_EQ(HwlGbe1SetPhysicalLayer(adapter_, c.code), HWL_SUCCESS);
    EXPECT_EQ(Register(kExtendedControl), c.control);
    EXPECT_EQ(Register(kSerdesSelect), c.serdes);
    EXPECT_EQ(Register(kPcsLinkControl), c.pcs);
  }
  // Through the generic call too.
  nic_->registers.Set(kExtendedControl, 0x00001000);
  EXPECT_EQ(HwlSetPhysicalLayer(adapter_, 3), HWL_SUCCESS);
  EXPECT_EQ(Register(kExtendedControl) & 0x00C00000, 0x00800000u);
}

TEST_F(Gbe1Power, SupportedPhysicalLayersByCode) {
  const struct {
    std::uint32_t code;
    HWL_STATUS status;
    std::vector<std::uint32_t> codes;
  } cases[] = {
      {52, status::kTheAdapterDoesNotSupportThisFeature, {}},
      {62, HWL_SUCCESS, {2, 3, 4}},
      {67, HWL_SUCCESS, {2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Fit(DeviceIdOfCode(c.code));
    Open();
    std::uint32_t codes[8] = {};
    std::uint32_t count = static_cast<std::uint32_t>(c.codes.size());
    EXPECT_EQ(HwlGetSupportedPhysicalLayers(adapter_, codes, &count), c.status);
    EXPECT_EQ(std::vector<std::uint32_t>(codes, codes + count), c.codes);
  }
}

// Without a mapped MSI-X window there is none: size 0, and the accessors
// refuse instead of answering success over nothing.
TEST_F(Gbe1Power, MsixWindow) {
  Fit(DeviceIdOfCode(65));
  Open();
  ASSERT_EQ(HwlGetMsixBarSize(adapter_), 0x4000u);
  EXPECT_EQ(HwlWriteMsixBar32(adapter_, 3, 0xCAFEF00D), HWL_SUCCESS);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMsixBar32(adapter_, 3, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0xCAFEF00Du);

  Fit(DeviceIdOfCode(20));
  Open();
  EXPECT_EQ(HwlGbe1GetMsixBarSize(adapter_), 0u);

  Fit(DeviceIdOfCode(65), [](sim::Lan1g& nic) { nic.msix_bar = false; });
  Open();
  EXPECT_EQ(HwlGbe1GetMsixBarSize(adapter_), 0u);
  value = 0x11111111;
  EXPECT_EQ(HwlGbe1ReadMsixBar32(adapter_, 0, &value), 1u);
  EXPECT_EQ(value, 0x11111111u);
  EXPECT_EQ(HwlGbe1WriteMsixBar32(adapter_, 0, 1), 1u);
  Fit(DeviceIdOfCode(65));
  Open();
  EXPECT_EQ(HwlGbe1ReadMsixBar32(adapter_, 0x1000, &value), 1u);  // past the window
  EXPECT_EQ(HwlGbe1WriteMsixBar32(adapter_, 0x1000, 1), 1u);
}

TEST_F(Gbe1Power, EeeFields) {
  Fit(DeviceIdOfCode(65));
  Open();
  nic_->registers.Set(kEeeControl, 0);
  nic_->registers.Set(kEeeTimers, 0);
  const struct {
    std::uint32_t item;
    std::uint32_t value;
    std::uint32_t control;
    std::uint32_t timers;
    std::uint32_t read;
  } cases[] = {
      {1, 0x3, 0x00010000, 0, 1},      {5, 1, 0x10000000, 0, 1},        {9, 0x1AB, 0, 0x0000AB00, 0xAB},
      {11, 0xFF, 0, 0x003F0000, 0x3F}, {14, 2, 0, 0x02000000, 2},       {15, 0x41, 0, 0x04000000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    nic_->registers.Set(kEeeControl, 0);
    nic_->registers.Set(kEeeTimers, 0);
    EXPECT_EQ(HwlSetEeeSetting(adapter_, c.item, c.value), HWL_SUCCESS);
    EXPECT_EQ(Register(kEeeControl), c.control);
    EXPECT_EQ(Register(kEeeTimers), c.timers);
    std::uint32_t read = 0;
    EXPECT_EQ(HwlGetEeeSetting(adapter_, c.item, &read), HWL_SUCCESS);
    EXPECT_EQ(read, c.read);
  }
  // Status items and numbers outside the table: 1, nothing written.
  const std::size_t before = Writes(*nic_);
  for (const std::uint32_t item : {0u, 6u, 7u, 8u, 16u}) EXPECT_EQ(HwlSetEeeSetting(adapter_, item, 1), 1u) << item;
  EXPECT_EQ(Writes(*nic_), before);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlGetEeeSetting(adapter_, 16, &value), 1u);
  EXPECT_EQ(HwlGetEeeSetting(adapter_, 1, nullptr), 1u);  // the entry point passes a null out through
  // The status bits are the controller's: 29 is item 6, 31 item 7, 30 item 8.
  nic_->registers.Set(kEeeControl, 0xA0000000);
  for (const auto& [item, expected] : {std::pair{6u, 1u}, {7u, 1u}, {8u, 0u}}) {
    EXPECT_EQ(HwlGetEeeSetting(adapter_, item, &value), HWL_SUCCESS);
    EXPECT_EQ(value, expected) << item;
  }
  EXPECT_EQ(HwlWriteMacRegister32(adapter_, kEeeControl, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kEeeControl), 0xA0000000u);  // read-only in the model
}

TEST_F(Gbe1Power, EeeDefaultsAndSwitch) {
  Fit(DeviceIdOfCode(65));
  Open();
  nic_->registers.Set(kEeeTimers, 0xFFFFFFFF);
  EXPECT_EQ(HwlSetEeeDefaults(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Register(kEeeTimers), 0x0BC0FF3Cu);  // 15 = 2, 14 = 3, 13 = 12 = 1, 11 = 0, 9 kept, 10 = 0x3C

  EXPECT_EQ(HwlSetEee(adapter_, 0), HWL_SUCCESS);
  EXPECT_TRUE(hw_->chip_spec.pellam.eee_disabled);
  EXPECT_EQ(HwlSetEee(adapter_, 1), HWL_SUCCESS);
  EXPECT_FALSE(hw_->chip_spec.pellam.eee_disabled);

  // The flag beside the switch, none below code 60.
  hw_->chip_spec.pellam.sfp_module_present = true;
  EXPECT_TRUE(_HwlGbe1GetEeeStateFlag(adapter_));
  Fit(DeviceIdOfCode(52));
  Open();
  EXPECT_FALSE(_HwlGbe1GetEeeStateFlag(adapter_));
  EXPECT_EQ(HwlSetEee(adapter_, 1), HwlStatus(kHwlNotImplemented));
}

// Code 67 answers the advertisement from MMD 7 register 60, not the fields.
TEST_F(Gbe1Power, EeeAdvertisementOfCode67) {
  Fit(DeviceIdOfCode(67));
  FitPhy(LAN1G_PHY_ID_M88_DC0);
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);
  std::uint32_t item = 0;
  EXPECT_EQ(HwlGetEeeSetting(adapter_, 1, &item), HwlStatus(kHwlNotImplemented));
  std::uint8_t advertised = 0;
  EXPECT_EQ(HwlGetEeeAdvertisement(adapter_, &advertised), HWL_SUCCESS);
  EXPECT_EQ(advertised, 1);
  ASSERT_EQ(lan1g_write_xmdio_reg(hw_, 60, 7, 0x0008), 0);
  EXPECT_EQ(HwlGetEeeAdvertisement(adapter_, &advertised), HWL_SUCCESS);
  EXPECT_EQ(advertised, 0);
  nic_->mdi_error = true;
  EXPECT_EQ(HwlGetEeeAdvertisement(adapter_, &advertised), 1u);
  nic_->mdi_error = false;

  Fit(DeviceIdOfCode(65));
  Open();
  EXPECT_EQ(HwlGetEeeAdvertisement(adapter_, &advertised), HwlStatus(kHwlNotImplemented));
}

TEST_F(Gbe1Power, MacControlBit) {
  Fit(DeviceIdOfCode(55));
  Open();
  nic_->registers.Set(0x100C, 0x00000003);
  EXPECT_EQ(HwlSetMacControlBit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(0x100C), 0x00010003u);
  EXPECT_EQ(HwlSetMacControlBit(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(0x100C), 0x00000003u);
  Fit(DeviceIdOfCode(54));
  Open();
  EXPECT_EQ(HwlSetMacControlBit(adapter_, 1), HwlStatus(kHwlNotImplemented));
}

TEST_F(Gbe1Power, K1) {
  Fit(DeviceIdOfCode(53));
  Open();
  EXPECT_EQ(HwlSetK1(adapter_, 1), HwlStatus(kHwlNotImplemented));
  Fit(DeviceIdOfCode(54));
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_TXRX);
  HwlSetDebugMask(0x100000);
  (void)TakeTrace();
  EXPECT_EQ(HwlSetK1(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlSetK1(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"00100000 K1 enabled\n", "00100000 K1 disabled\n"}));
  // K1 takes the PHY and gives it back; with the PHY held elsewhere it
  // fails, and the shared code's failure reads as a bad handle.
  static int held = 0;
  static int taken = 0;
  static std::int32_t answer = 0;
  hw_->phy.ops.acquire = [](lan1g_hw*) -> std::int32_t {
    ++taken;
    if (answer == 0) ++held;
    return answer;
  };
  hw_->phy.ops.release = [](lan1g_hw*) { --held; };
  EXPECT_EQ(HwlSetK1(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(held, 0);  // taken and given back
  answer = -1;         // the PHY cannot be taken
  EXPECT_EQ(HwlSetK1(adapter_, 1), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(held, 0);
  HwlSetDebugMask(0);
}

}  // namespace
}  // namespace gbe1_test
