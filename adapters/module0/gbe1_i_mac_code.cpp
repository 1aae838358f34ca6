// The gigabit module's MAC code of a device, from its PCI IDs through the
// shared code's MAC type, and the MAC type word an adapter carries.
#include <cstring>
#include <iterator>

#include "gbe1_i_mac_code.h"
#include "gbe1_context.h"
#include "lan1g_api.h"
#include "lan1g_device_ids.h"

namespace {

// The module's MAC code of each shared-code MAC type (index).
constexpr std::uint8_t kMacCodeOfType[] = {
    GBE1_CODE_NONE,
    GBE1_CODE_KELBIN,
    GBE1_CODE_PLIMSBY,
    GBE1_CODE_COBBET,
    GBE1_CODE_LOMREY,
    GBE1_CODE_FENLOW,  // fenlow
    GBE1_CODE_FENLOW,  // fenlow_2
    GBE1_CODE_FENLOW,  // grisby
    GBE1_CODE_FENLOW,  // grisby_2
    GBE1_CODE_SARROW,
    GBE1_CODE_SARROW,  // sarrow_2
    GBE1_CODE_NESSIL,
    GBE1_CODE_NESSIL,  // nessil_2
    GBE1_CODE_DUNVICK,
    GBE1_CODE_DUNVICK,  // dunvick_2
    GBE1_CODE_OMBREY,
    GBE1_CODE_RALVO,
    GBE1_CODE_RALVO,  // hawdon
    GBE1_CODE_PRATTONLAN,
    GBE1_CODE_BALTREELAN,
    GBE1_CODE_BALTREELAN_2,
    GBE1_CODE_TOLLANDLAN,
    GBE1_CODE_STRELLLAN,
    GBE1_CODE_STRELL2LAN,
    GBE1_CODE_STRELL_YORVEL,
    GBE1_CODE_PELLAM,
    GBE1_CODE_CALBRIN,
    GBE1_CODE_TREVANT,
    GBE1_CODE_TAMSIN,
    GBE1_CODE_WEXLEY,
    GBE1_CODE_FENNICK,
    GBE1_CODE_WRENBY,
    GBE1_CODE_CALBRIN_VF,
    GBE1_CODE_TAMSIN_VF,
};
static_assert(std::size(kMacCodeOfType) == lan1g_num_macs);

std::uint16_t Word(const PCI_DEVICE* image, std::uint32_t offset) {
  return static_cast<std::uint16_t>(image->bytes[offset] | image->bytes[offset + 1] << 8);
}

}  // namespace

std::uint8_t _HwlGbe1GetMacIdFromPci(const PCI_DEVICE* ids, lan1g_hw* hw) {
  lan1g_hw* context = hw;
  if (context == nullptr) {
    context = static_cast<lan1g_hw*>(HwlAllocateMemory(sizeof(lan1g_hw), __FILE__, __LINE__));
    if (context == nullptr) return 0;
    std::memset(static_cast<void*>(context), 0, sizeof(lan1g_hw));
  }
  context->device_id = lan1g_remapped_device_id(Word(ids, 2));
  context->subsystem_vendor_id = Word(ids, 0x2C);
  context->subsystem_device_id = Word(ids, 0x2E);
  context->vendor_id = Word(ids, 0);
  context->revision_id = ids->bytes[8];
  (void)lan1g_set_mac_type(context);  // an unknown ID leaves the type 0, which maps to no code
  const std::int32_t type = static_cast<std::int32_t>(context->mac.type);
  const std::uint8_t code = type >= 1 && type < lan1g_num_macs ? kMacCodeOfType[type] : GBE1_CODE_NONE;
  if (hw == nullptr) HwlFreeMemory(context, __FILE__, __LINE__);
  return code;
}

bool _HwlGbe1SetMacType(HwlAdapter* adapter) {
  PCI_DEVICE ids{};
  const auto put = [&ids](std::uint32_t offset, std::uint16_t value) {
    ids.bytes[offset] = static_cast<std::uint8_t>(value);
    ids.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put(0, adapter->VendorId);
  put(2, adapter->DeviceId);
  ids.bytes[8] = adapter->RevisionId;
  put(0x2C, adapter->SubsystemVendorId);
  put(0x2E, adapter->SubsystemId);
  const std::uint8_t code = _HwlGbe1GetMacIdFromPci(&ids, Gbe1Hw(adapter));
  adapter->MacType = code;  // module 0 in the upper half
  return code != GBE1_CODE_NONE;
}

bool _HwlGbe1IsVirtualFunctionDeviceId(std::uint16_t device_id) {
  const lan1g_device_id_entry* entry = lan1g_find_device_id(device_id);
  return entry != nullptr && Gbe1IsVirtualFunction(kMacCodeOfType[entry->type]);
}
