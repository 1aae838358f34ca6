#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_mac_code.h"
#include "support/gbe1_controller.h"

#include <utility>

#include "winnt_wdm/library/hwl_os.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "sim/hardware/pci.h"

namespace test {

std::vector<std::uint16_t> NvmImage(std::uint16_t word_0f, std::vector<std::pair<std::uint16_t, std::uint16_t>> words) {
  std::vector<std::uint16_t> image(64, 0);
  image[0] = 0x1B00;
  image[1] = 0x3A21;
  image[2] = 0x5D4C;
  image[0x0F] = word_0f;
  for (const auto& [offset, value] : words) {
    if (offset < image.size()) image[offset] = value;
  }
  std::uint16_t sum = 0;
  for (int i = 0; i < 0x3F; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  image[0x3F] = static_cast<std::uint16_t>(0xBABA - sum);
  return image;
}

std::vector<std::uint16_t> LongNvmImage(std::uint32_t count,
                                        const std::vector<std::pair<std::uint16_t, std::uint16_t>>& words) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> first;
  for (const auto& word : words) {
    if (word.first < 64) first.push_back(word);
  }
  std::vector<std::uint16_t> image = NvmImage(0x3000, first);
  image.resize(count);
  for (std::uint32_t i = 64; i < count; ++i) image[i] = static_cast<std::uint16_t>(0x5000 + i);
  for (const auto& [index, value] : words) {
    if (index >= 64 && index < count) image[index] = value;
  }
  return image;
}

std::uint16_t DeviceIdOfCode(std::uint32_t code) {
  std::uint16_t special = 0;  // a part with flags, when the code has no plain one
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    PCI_DEVICE ids{};
    ids.bytes[0] = static_cast<std::uint8_t>(LAN1G_VENDOR_ID);
    ids.bytes[1] = static_cast<std::uint8_t>(LAN1G_VENDOR_ID >> 8);
    ids.bytes[2] = static_cast<std::uint8_t>(entry.device_id);
    ids.bytes[3] = static_cast<std::uint8_t>(entry.device_id >> 8);
    if (_HwlGbe1GetMacIdFromPci(&ids, nullptr) != code) continue;
    if (entry.flags == 0) return entry.device_id;
    if (special == 0) special = entry.device_id;
  }
  return special;
}

void Gbe1ControllerTest::TearDown() {
  Close();
  ExpectNothingHeld();
  HwlResetTraceState();
}

void Gbe1ControllerTest::ExpectNothingHeld() {
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

std::uint32_t Gbe1ControllerTest::Key() const { return sim::Pci::Key(bus_, 0, 0); }

void Gbe1ControllerTest::Fit(std::uint16_t device_id, std::vector<std::uint16_t> image, int address_bits,
                   const std::function<void(sim::Lan1g&)>& prepare) {
  Close();
  const std::uint32_t n = static_cast<std::uint32_t>(nics_.size());
  bus_ = kFirstBus + n;
  const std::uint32_t key = Key();
  function_ = &machine_.pci().Add(bus_, 0, 0, LAN1G_VENDOR_ID, device_id);
  function_->Set(0x2C, 0x00017A1C, 4);
  nics_.push_back(std::make_unique<sim::Lan1g>(machine_.clock, sim::Lan1gPersonalityFor(device_id), device_id));
  nic_ = nics_.back().get();
  if (prepare) prepare(*nic_);
  nic_->Attach(*function_, 2);
  machine_.pci().ConfigWrite(key, 0x10, kWindow + n * 0x100000, 4);
  machine_.pci().ConfigWrite(key, 0x14, kWindow + n * 0x100000 + 0x80000, 4);
  machine_.pci().ConfigWrite(key, 0x18, kPorts + n * 0x40, 4);
  machine_.pci().ConfigWrite(key, 0x1C, kWindow + n * 0x100000 + 0xC0000, 4);  // where an MSI-X BAR is declared
  machine_.pci().ConfigWrite(key, 0x04, 0x0007, 2);
  nic_->UseMicrowire(std::move(image), address_bits);
}

void Gbe1ControllerTest::StartInMacLoopback() {
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  ASSERT_EQ(HwlGetLinkSettings(adapter_, &settings), HWL_SUCCESS);
  settings.LoopbackMode = 1;
  (void)HwlResetLink(adapter_, &settings, nullptr);  // no link yet is fine: the MAC loops regardless
}

sim::Phy& Gbe1ControllerTest::FitPhy(std::uint32_t id, std::optional<sim::CopperPartner> partner) {
  return nic_->UsePhy(sim::lan1g_phy::kM88, id, 1, partner);
}

HWL_STATUS Gbe1ControllerTest::TryOpen(std::uint32_t flags) {
  const HWL_STATUS status = TryOpenKept(flags);
  if (status != HWL_SUCCESS) Close();  // a failed open keeps its entry until it is released
  return status;
}

HWL_STATUS Gbe1ControllerTest::TryOpenKept(std::uint32_t flags) {
  const HWL_STATUS status = test::InitializeAdapterOnBus(bus_, flags, &adapter_);
  if (status != HWL_SUCCESS) return status;
  context_ = Gbe1Context(adapter_);
  hw_ = Gbe1Hw(adapter_);
  return HWL_SUCCESS;
}

void Gbe1ControllerTest::Open(std::uint32_t flags) {
  ASSERT_EQ(TryOpen(flags), HWL_SUCCESS);
  ASSERT_NE(hw_, nullptr);
}

void Gbe1ControllerTest::Close() {
  if (adapter_ != nullptr) {
    EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
  }
  adapter_ = nullptr;
  context_ = nullptr;
  hw_ = nullptr;
}

std::vector<std::string> Gbe1ControllerTest::TakeTrace() {
  return test::TakeTraceLines(machine_);
}

}  // namespace test
