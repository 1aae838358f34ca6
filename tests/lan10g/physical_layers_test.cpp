// The 10-gigabit module's physical layers on dorran and velnik: the code
// read from AUTOC and 0x42A8, each code registered with its name, a layer
// forced from the shared code's stored copies (velnik restarting its
// pipeline), codes it has no row for refused untouched, and the supported
// lists (none past velnik).
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module3/lan10g_i_physical_layers.h"
#include "hwl.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kAutoc2 = 0x42A8;
constexpr std::uint32_t kRestart = 0x1000;
constexpr std::uint32_t kFlip = 0x4000;  // the pipeline restart writes the mode with this bit flipped

class Lan10gPhysicalLayers : public Lan10gControllerTest {
 protected:
  void Start(std::uint16_t device_id) {
    Fit(device_id);
    Open();
    nic_->registers.log.clear();
  }
  std::vector<std::uint32_t> WritesTo(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.write && a.offset == offset) values.push_back(static_cast<std::uint32_t>(a.value));
    }
    return values;
  }
  std::size_t WriteCount() const {
    std::size_t writes = 0;
    for (const sim::RegisterAccess& a : nic_->registers.log) writes += a.write ? 1 : 0;
    return writes;
  }
};

std::string NameOf(std::uint32_t code) {
  const char* name = HwlGetPhysicalLayerName(code);
  return name != nullptr ? name : "(none)";
}

TEST_F(Lan10gPhysicalLayers, CodeReadFromTheAutonegotiationControl) {
  struct Case {
    std::uint32_t autoc;
    std::uint32_t autoc2;
    std::uint32_t code;
    const char* name;
  };
  const Case velnik[] = {
      {0x6000, 0x30000, 0, "Unknown"},
      {0x6000, 0x20000, 16, "SFI 10gb Serial No Backplane AN"},
      {0x6000, 0x10000, 18, "XFI 10gb Serial No Backplane AN"},
      {0x6000, 0, 17, "KR 10gb Serial No Backplane AN"},
      {0x2100, 0, 7, "CX4 10gb No AN"},
      {0x2000, 0, 6, "XAUI 10gb No AN"},
      {0x2080, 0, 12, "KX4 10gb No AN"},
      {0x2180, 0, 0, "Unknown"},
      {0x4200, 0, 25, "KX/BX 1gb with Clause 37 AN"},
      {0x4000, 0, 15, "SFI 1gb with Clause 37 AN"},
      {0xA200, 0, 22, "SGMII KX 100mb/1gb"},
      {0xA000, 0, 23, "SGMII SFI 100mb/1gb"},
      {0x8280, 0, 19, "KR/KX4/KX 1gb/10gb No 1gb AN"},
      {0xC280, 0, 20, "KR/KX4/KX with Clause 37 1gb AN"},
      {0xE280, 0, 21, "KR/KX4/KX/SGMII 100mb/1gb/10gb"},
      {0xE280, 0x10000, 0, "Unknown"},
      {0xE200, 0, 0, "Unknown"},
      {0x0200, 0, 24, "KX/BX 1gb"},
      {0x0000, 0x30000, 14, "SFI 1gb"},
      {0x10FF0C1F, 0x70000000, 14, "SFI 1gb"},  // bits outside the layer's count for nothing
  };
  const Case dorran[] = {
      {0x0200, 0, 13, "KX 1gb"},
      {0xC280, 0, 9, "KX/KX4 1g/10g with Clause 37 1gb AN "},
      {0x8280, 0, 8, "KX/KX4 1gb/10gb"},
      {0x4000, 0, 11, "BX 1gb with Clause 37 AN"},
      {0x0000, 0, 10, "BX 1gb"},
      {0x2100, 0, 7, "CX4 10gb No AN"},
      {0x4200, 0, 0, "Unknown"},
      {0x6000, 0x20000, 0, "Unknown"},
      {0xA200, 0, 0, "Unknown"},
  };
  for (const auto& [device, cases] : {std::pair{kVelnik, std::span<const Case>(velnik)},
                                      std::pair{kDorran, std::span<const Case>(dorran)}}) {
    Start(device);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << std::hex << device << ": " << c.autoc << " " << c.autoc2);
      nic_->registers.Set(kAutoc, c.autoc);
      nic_->registers.Set(kAutoc2, c.autoc2);
      EXPECT_EQ(adapter_->Operations.GetPhysicalLayer(adapter_), c.code);
      EXPECT_EQ(NameOf(c.code), c.name);
    }
  }
}

// From the stored copies (written-flag set), the link mode cleared and each
// row's bits changed; the 0x42A8 copy is written whether or not the row
// changes it; AUTOC goes out with the restart bit, then the pipeline
// restart flips the mode and writes it back. Both copies keep the new value
// and the flag stays set.
TEST_F(Lan10gPhysicalLayers, VelnikForcesALayerFromTheStoredCopies) {
  constexpr std::uint32_t kBase = 0x00C0E380;  // link mode 0xE000, bits 7-9, and a bit no layer touches
  constexpr std::uint32_t kBase2 = 0x00030005;
  struct Case {
    std::uint32_t code;
    std::uint32_t autoc;
    std::uint32_t autoc2;
  };
  const Case cases[] = {
      {16, 0x00C06380, 0x00020005}, {17, 0x00C06380, 0x00000005}, {18, 0x00C06380, 0x00010005},
      {6, 0x00C02200, kBase2},      {7, 0x00C02300, kBase2},      {12, 0x00C02280, kBase2},
      {8, 0x00C08280, kBase2},      {9, 0x00C0C280, kBase2},      {13, 0x00C00380, kBase2},
      {24, 0x00C00380, kBase2},     {10, 0x00C00180, kBase2},     {14, 0x00C00180, kBase2},
      {11, 0x00C04180, kBase2},     {15, 0x00C04180, kBase2},     {19, 0x00C08280, 0x00000005},
      {20, 0x00C0C280, 0x00000005}, {21, 0x00C0E280, 0x00000005}, {22, 0x00C0A380, kBase2},
      {23, 0x00C0A180, kBase2},     {25, 0x00C04380, kBase2},
  };
  Start(kVelnik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    hw_->mac.stored_autoc = kBase;
    hw_->mac.stored_an_control2 = kBase2;
    hw_->mac.link_config_saved = 1;
    nic_->registers.Set(kAutoc, 0);  // the registers are not where it starts from
    nic_->registers.Set(kAutoc2, 0);
    nic_->registers.log.clear();
    EXPECT_EQ(adapter_->Operations.SetPhysicalLayer(adapter_, c.code), HWL_SUCCESS);
    EXPECT_EQ(WritesTo(kAutoc2), std::vector<std::uint32_t>{c.autoc2});
    const std::uint32_t sent = c.autoc | kRestart;
    EXPECT_EQ(WritesTo(kAutoc), (std::vector<std::uint32_t>{sent, sent ^ kFlip, sent}));
    EXPECT_EQ(hw_->mac.stored_autoc, c.autoc);
    EXPECT_EQ(hw_->mac.last_autoc, c.autoc);
    EXPECT_EQ(hw_->mac.stored_an_control2, c.autoc2);
    EXPECT_EQ(hw_->mac.link_config_saved, 1);
  }

  // With no copy written yet the registers are the base; the layer is then
  // what reading gives back.
  hw_->mac.link_config_saved = 0;
  hw_->mac.stored_autoc = 0xDEAD;
  nic_->registers.Set(kAutoc, 0x00C0E380);
  nic_->registers.Set(kAutoc2, 0x00000005);
  EXPECT_EQ(HwlSetPhysicalLayer(adapter_, 16), HWL_SUCCESS);
  EXPECT_EQ(hw_->mac.stored_autoc, 0x00C06380u) << "the copy the flag vouches for is the one written";
  EXPECT_EQ(hw_->mac.link_config_saved, 1);
  EXPECT_EQ(HwlGetPhysicalLayer(adapter_), 16u);
}

// Dorran has no 0x42A8 copy to write and no pipeline to restart.
TEST_F(Lan10gPhysicalLayers, DorranWritesAutocAlone) {
  Start(kDorran);
  hw_->mac.stored_autoc = 0x00C00000;
  hw_->mac.link_config_saved = 1;
  nic_->registers.log.clear();
  EXPECT_EQ(adapter_->Operations.SetPhysicalLayer(adapter_, 9), HWL_SUCCESS);
  EXPECT_EQ(WritesTo(kAutoc), std::vector<std::uint32_t>{0x00C0C280 | kRestart});
  EXPECT_EQ(WriteCount(), 1u);
  EXPECT_EQ(hw_->mac.stored_autoc, 0x00C0C280u);
}

// A code with no row (the "Unknown" code, gaps, codes past the table) would
// clear the link mode and restart the link: refused, nothing written and
// the copies kept. A closed adapter is refused as invalid.
TEST_F(Lan10gPhysicalLayers, CodesWithoutARowAreRefusedUntouched) {
  Start(kVelnik);
  hw_->mac.stored_autoc = 0x00C0E380;
  hw_->mac.stored_an_control2 = 0x5;
  hw_->mac.link_config_saved = 1;
  for (const std::uint32_t code : {0u, 1u, 5u, 26u, 127u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    nic_->registers.log.clear();
    EXPECT_EQ(adapter_->Operations.SetPhysicalLayer(adapter_, code), HWL_INVALID_PARAMETER);
    EXPECT_EQ(WriteCount(), 0u);
    EXPECT_EQ(hw_->mac.stored_autoc, 0x00C0E380u);
    EXPECT_EQ(hw_->mac.stored_an_control2, 0x5u);
  }
  HwlAdapter closed{};
  EXPECT_EQ(_HwlLan10gSetPhysicalLayer(&closed, 16), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlLan10gGetPhysicalLayer(&closed), 0u);
}

TEST_F(Lan10gPhysicalLayers, SupportedLists) {
  struct Case {
    std::uint16_t device;
    HWL_STATUS status;
    std::vector<std::uint32_t> codes;
  };
  const Case cases[] = {
      {kDorran, HWL_SUCCESS, {6, 7, 8, 9, 10, 11, 12, 13}},
      {kVelnik, HWL_SUCCESS, {6, 7, 22, 23, 24, 25, 14, 15, 16, 17, 18, 19, 20, 21, 12}},
      {kTessal, status::kTheAdapterDoesNotSupportThisFeature, {}},
      {kOrvik, status::kTheAdapterDoesNotSupportThisFeature, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Start(c.device);
    std::uint32_t count = 0;
    const HWL_STATUS asked = HwlGetSupportedPhysicalLayers(adapter_, nullptr, &count);
    EXPECT_EQ(asked, c.codes.empty() ? c.status : status::kNotEnoughSpace);
    ASSERT_EQ(count, c.codes.size());
    if (c.codes.empty()) continue;
    std::vector<std::uint32_t> codes(count, 0xFFFF);
    EXPECT_EQ(HwlGetSupportedPhysicalLayers(adapter_, codes.data(), &count), c.status);
    EXPECT_EQ(codes, c.codes);
    for (const std::uint32_t code : codes) EXPECT_NE(HwlGetPhysicalLayerName(code), nullptr) << code;
  }
}

}  // namespace
}  // namespace lan10g_test
