#include "support/test_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include "sim/hardware/pci.h"

namespace test {
namespace {

TestModule* gModules[HWL_MODULE_COUNT] = {};

template <std::uint32_t Slot>
bool SlotImageSupported(const PCI_DEVICE* image);
template <std::uint32_t Slot>
HWL_STATUS SlotInitialize(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                          std::uint32_t init_flags);

using ImageTest = bool (*)(const PCI_DEVICE*);
template <std::size_t... Slots>
constexpr auto ImageTests(std::index_sequence<Slots...>) {
  return std::array<ImageTest, sizeof...(Slots)>{&SlotImageSupported<Slots>...};
}
template <std::size_t... Slots>
constexpr auto Initializers(std::index_sequence<Slots...>) {
  return std::array<HwlModuleInitialize, sizeof...(Slots)>{&SlotInitialize<Slots>...};
}

}  // namespace

// The family's functions reach the module of their slot through these.
struct TestModuleAccess {
  static bool ImageSupported(std::uint32_t slot, const PCI_DEVICE* image) {
    TestModule* module = gModules[slot];
    if (module == nullptr || image == nullptr) return false;
    ++module->device_tests;
    const auto vendor = static_cast<std::uint16_t>(image->bytes[0] | image->bytes[1] << 8);
    const auto device = static_cast<std::uint16_t>(image->bytes[2] | image->bytes[3] << 8);
    return module->Claims(vendor, device);
  }
  static HWL_STATUS Initialize(std::uint32_t slot, HwlAdapter** handle, std::uint32_t init_flags) {
    TestModule* module = gModules[slot];
    if (module == nullptr || handle == nullptr || *handle == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
    ++module->initializations;
    module->last_init_flags = init_flags;
    module->last_adapter = *handle;
    return module->Open(*handle);
  }
};

namespace {

template <std::uint32_t Slot>
bool SlotImageSupported(const PCI_DEVICE* image) {
  return TestModuleAccess::ImageSupported(Slot, image);
}
template <std::uint32_t Slot>
HWL_STATUS SlotInitialize(HWL_DEVICE_LOCATION, HWL_DEVICE*, HwlAdapter** handle, std::uint32_t init_flags) {
  return TestModuleAccess::Initialize(Slot, handle, init_flags);
}

constexpr auto kImageTests = ImageTests(std::make_index_sequence<HWL_MODULE_COUNT>{});
constexpr auto kInitializers = Initializers(std::make_index_sequence<HWL_MODULE_COUNT>{});

}  // namespace

TestModule::TestModule(std::uint32_t slot, std::vector<std::uint16_t> device_ids)
    : signature(kHwlModuleValiditySignatures[slot]), slot_(slot), device_ids_(std::move(device_ids)) {
  EXPECT_EQ(gModules[slot], nullptr) << "slot " << slot << " already holds a test module";
  gModules[slot] = this;
  Install();
}

TestModule::~TestModule() {
  EXPECT_EQ(_HwlInstallModuleFamily(slot_, nullptr), HWL_SUCCESS);
  gModules[slot_] = nullptr;
}

bool TestModule::Claims(std::uint16_t vendor, std::uint16_t device) const {
  return vendor == kTestVendorId && std::find(device_ids_.begin(), device_ids_.end(), device) != device_ids_.end();
}

HWL_STATUS TestModule::Open(HwlAdapter* adapter) {
  adapter->Operations = operations;
  adapter->MacType = slot_ << 16 | mac_type_generation;
  adapter->Stopped = 1;
  return init_status;
}

HWL_STATUS TestModule::ReleaseState(HwlAdapter* adapter) {
  if (ModuleState* state = ModuleState::Of(adapter)) {
    void* block = dynamic_cast<void*>(state);
    state->~ModuleState();
    HwlFreeMemory(block, __FILE__, __LINE__);
  }
  return HWL_SUCCESS;
}

void TestModule::Install() {
  family_ = {signature, kImageTests[slot_], nullptr, kInitializers[slot_], nullptr, nullptr, names, name_rows,
             accepts_kind0_virtual_functions};
  EXPECT_EQ(_HwlInstallModuleFamily(slot_, &family_), HWL_SUCCESS);
}

HWL_DEVICE_LOCATION AddTestAdapter(sim::Machine& machine, std::uint32_t packed, std::uint16_t device_id) {
  sim::PciFunction& f =
      machine.pci().Add(packed & 0xFF, (packed >> 8) & 0x1F, (packed >> 13) & 0x7, kTestVendorId, device_id);
  f.Set(0x08, 0x02000002, 4);  // class 0x020000, revision 2
  f.Set(0x2C, 0x00017A1C, 4);
  HWL_DEVICE_LOCATION plain{};
  plain.packed = packed;
  HWL_DEVICE_LOCATION location{};
  EXPECT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
  return location;
}

}  // namespace test
