// The registry's table: which built-in module fills which slot, from the
// list of built-in modules. The only code that names the modules' records.
#include <array>
#include <cstdint>

#include "hwl_adapter_i.h"
#include "hwl_status.h"

// The records the modules export.
#define HWL_MODULE(slot, folder, record, prefix) extern const HwlModuleFamily record;
#define HWL_PLACEHOLDER(slot, signature, virtual_functions)
#include "modules.def"
#undef HWL_MODULE
#undef HWL_PLACEHOLDER

namespace {

// A placeholder's device test claims nothing; its slot is wired all the same.
bool NoFamilyDevice(const PCI_DEVICE*) { return false; }
[[nodiscard]] HWL_STATUS NoFamilyInitialize(HWL_DEVICE_LOCATION, HWL_DEVICE*, HwlAdapter**, std::uint32_t) {
  return HwlStatus(kHwlAdapterInitializationFailed);
}
// A placeholder with virtual functions knows none yet.
[[nodiscard]] HWL_STATUS NoVirtualDevice(HWL_DEVICE_LOCATION, HWL_DEVICE*) { return HWL_INVALID_PARAMETER; }

// Unused while every listed slot holds its module.
[[maybe_unused]] constexpr HwlModuleFamily Placeholder(std::uint32_t signature, bool virtual_functions) {
  return {.signature = signature,
          .is_image_supported = NoFamilyDevice,
          .is_virtual_function = nullptr,
          .initialize = NoFamilyInitialize,
          .initialize_virtual = nullptr,
          .virtual_device_information = virtual_functions ? NoVirtualDevice : nullptr,
          .names = kHwlUnknownDeviceName,
          .name_rows = 1,
          .accepts_kind0_virtual_functions = false};
}

#define HWL_MODULE(slot, folder, record, prefix)
#define HWL_PLACEHOLDER(slot, signature, virtual_functions) \
  constexpr HwlModuleFamily kPlaceholder##slot = Placeholder(signature, virtual_functions);
#include "modules.def"
#undef HWL_MODULE
#undef HWL_PLACEHOLDER

// Not constexpr: a list that puts two rows in one slot does not compile.
void TwoRowsForOneSlot() {}

constexpr std::array<const HwlModuleFamily*, HWL_MODULE_COUNT> Slots() {
  std::array<const HwlModuleFamily*, HWL_MODULE_COUNT> slots{};
  const auto fill = [&slots](std::uint32_t slot, const HwlModuleFamily* family) {
    if (slots.at(slot) != nullptr) TwoRowsForOneSlot();
    slots[slot] = family;
  };
#define HWL_MODULE(slot, folder, record, prefix) fill(slot, &record);
#define HWL_PLACEHOLDER(slot, signature, virtual_functions) fill(slot, &kPlaceholder##slot);
#include "modules.def"
#undef HWL_MODULE
#undef HWL_PLACEHOLDER
  return slots;
}

}  // namespace

constinit const std::array<const HwlModuleFamily*, HWL_MODULE_COUNT> kHwlBuiltInModules = Slots();
