// The HID class calls on the machine's HID devices (sim/devices/hid/).
#include "os/hid.h"

#include <cstring>
#include <memory>

#include "sim/devices/hid/hid.h"
#include "sim/machine.h"
#include "sim/core/record_fields.h"

namespace sim {
namespace {

// The records as the 32-bit system lays them out.
// HIDD_ATTRIBUTES: size, vendor, product, version (12 bytes with its padding).
constexpr std::uint32_t kAttributesSize = 12;
// HIDP_CAPS: usage, usage page, the three report lengths, then reserved words
// and counts the tool does not read (64 bytes).
constexpr std::size_t kCapsSize = 64;

// The device an open HID handle names: null with the last error set when the
// handle is no HID device or the device has gone.
HidDevice* DeviceOf(Machine& machine, void* handle, const char* call) {
  machine.clock.Charge(call, reinterpret_cast<std::uintptr_t>(handle));
  const auto* object = dynamic_cast<const HidDeviceObject*>(machine.handles.Find(handle));
  if (object == nullptr) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HidDevice* device = machine.hid().Find(object->path);
  if (device == nullptr) os::SetLastError(os::ERROR_DEVICE_NOT_CONNECTED);
  return device;
}

os::BOOLEAN Outcome(os::DWORD error) {
  if (error == os::ERROR_SUCCESS) return os::TRUE;
  os::SetLastError(error);
  return os::FALSE;
}

}  // namespace
}  // namespace sim

namespace os {

void HidD_GetHidGuid(Guid* hid_guid) {
  if (hid_guid != nullptr) *hid_guid = sim::kHidInterfaceClass;
}

BOOLEAN HidD_GetAttributes(Handle device, HiddAttributes* attributes) {
  sim::HidDevice* found = sim::DeviceOf(sim::Current(), device, "HidD_GetAttributes");
  if (found == nullptr) return FALSE;
  if (attributes == nullptr) return sim::Outcome(ERROR_INVALID_USER_BUFFER);
  if (found->attributes_fail) return sim::Outcome(ERROR_GEN_FAILURE);
  sim::StoreU32(attributes, 0, sim::kAttributesSize);
  sim::StoreU16(attributes, 4, found->vendor_id);
  sim::StoreU16(attributes, 6, found->product_id);
  sim::StoreU16(attributes, 8, found->version);
  return TRUE;
}

BOOLEAN HidD_GetPreparsedData(Handle device, PHIDP_PREPARSED_DATA* preparsed_data) {
  auto& machine = sim::Current();
  sim::HidDevice* found = sim::DeviceOf(machine, device, "HidD_GetPreparsedData");
  if (found == nullptr) return FALSE;
  if (preparsed_data == nullptr) return sim::Outcome(ERROR_INVALID_USER_BUFFER);
  if (found->preparsed_fails) return sim::Outcome(ERROR_GEN_FAILURE);
  auto block = std::make_unique<sim::HidPreparsed>();
  block->caps.assign(sim::kCapsSize, 0);
  sim::StoreU16(block->caps.data(), 0, found->usage);
  sim::StoreU16(block->caps.data(), 2, found->usage_page);
  sim::StoreU16(block->caps.data(), 4, found->input_report_length);
  sim::StoreU16(block->caps.data(), 6, found->output_report_length);
  sim::StoreU16(block->caps.data(), 8, found->feature_report_length);
  sim::StoreU16(block->caps.data(), 44, 1);  // one link collection: the top-level one
  // The program holds the block's address; only these calls look inside.
  const void* address = block.get();
  machine.hid().preparsed.emplace(address, std::move(block));
  *preparsed_data = static_cast<PHIDP_PREPARSED_DATA>(const_cast<void*>(address));
  return TRUE;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsed_data) {
  if (sim::Current().hid().preparsed.erase(preparsed_data) == 0) return sim::Outcome(ERROR_INVALID_PARAMETER);
  return TRUE;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsed_data, HidpCaps* capabilities) {
  auto& preparsed = sim::Current().hid().preparsed;
  const auto found = preparsed.find(preparsed_data);
  if (found == preparsed.end() || capabilities == nullptr) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  std::memcpy(capabilities, found->second->caps.data(), sim::kCapsSize);
  return HIDP_STATUS_SUCCESS;
}

BOOLEAN HidD_SetFeature(Handle device, void* report, ULONG report_length) {
  sim::HidDevice* found = sim::DeviceOf(sim::Current(), device, "HidD_SetFeature");
  if (found == nullptr) return FALSE;
  if (report == nullptr || report_length == 0) return sim::Outcome(ERROR_INVALID_USER_BUFFER);
  return sim::Outcome(found->SetFeature(static_cast<const std::uint8_t*>(report), report_length));
}

BOOLEAN HidD_GetFeature(Handle device, void* report, ULONG report_length) {
  sim::HidDevice* found = sim::DeviceOf(sim::Current(), device, "HidD_GetFeature");
  if (found == nullptr) return FALSE;
  if (report == nullptr || report_length == 0) return sim::Outcome(ERROR_INVALID_USER_BUFFER);
  return sim::Outcome(found->GetFeature(static_cast<std::uint8_t*>(report), report_length));
}

}  // namespace os
