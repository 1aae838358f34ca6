// The gigabit module's MAC code of a device, from its PCI IDs through the
// shared code's MAC type, and the MAC type word an adapter carries.
#include <cstring>

#include "gbe1_i_mac_code.h"
#include "gbe1_context.h"
#include "lan1g_api.h"
#include "lan1g_device_ids.h"

namespace {

// The module's MAC code of each shared-code MAC type (index), 0 for none.
constexpr std::uint8_t kMacCodeOfType[] = {
    0,                   // 0: none
    1,                   // kelbin
    3,                   // plimsby
    6,                   // cobbet
    7,                   // lomrey
    8,  8,  8,  8,       // fenlow, fenlow_2, grisby, grisby_2
    11, 11,              // sarrow, sarrow_2
    13, 13,              // nessil, nessil_2
    20, 20,              // dunvick, dunvick_2
    30,                  // ombrey
    31, 31,              // ralvo, hawdon
    40,                  // prattonlan
    50, 51, 52, 53, 54, 55,  // baltreelan to strell_yorvel
    60, 62, 64, 65, 67,  // pellam, calbrin, trevant, tamsin, wexley
    68, 69,              // fennick, wrenby
    63, 66,              // calbrin_vf, tamsin_vf
};
static_assert(sizeof(kMacCodeOfType) == 34);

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
  const std::uint8_t code = type >= 1 && type <= 33 ? kMacCodeOfType[type] : 0;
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
  return code != 0;
}

bool _HwlGbe1IsVirtualFunctionDeviceId(std::uint16_t device_id) {
  const lan1g_device_id_entry* entry = lan1g_find_device_id(device_id);
  return entry != nullptr && (entry->type == lan1g_calbrin_vf || entry->type == lan1g_tamsin_vf);
}
