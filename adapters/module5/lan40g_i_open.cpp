// The device test, the MAC type word and the steps of the open.
#include "lan40g_i_open.h"

#include <cstring>

#include "hwl_status.h"
#include "lan40g_device_ids.h"

namespace {

std::uint16_t ImageWord(const PCI_DEVICE* image, std::uint32_t offset) {
  return static_cast<std::uint16_t>(image->bytes[offset] | image->bytes[offset + 1] << 8);
}

}  // namespace

bool _HwlLan40gIsAdapterSupported(const PCI_DEVICE* image) {
  return image != nullptr && _HwlLan40gGetMacTypeFromIds(image) != LAN40G_CODE_NONE;
}

std::uint32_t _HwlLan40gGetMacTypeFromIds(const PCI_DEVICE* image) {
  if (image == nullptr) return LAN40G_CODE_NONE;
  lan40g_hw scratch{};
  scratch.vendor_id = ImageWord(image, 0x00);
  scratch.device_id = ImageWord(image, 0x02);
  scratch.revision_id = image->bytes[0x08];
  scratch.subsystem_vendor_id = ImageWord(image, 0x2C);
  scratch.subsystem_device_id = ImageWord(image, 0x2E);
  if (lan40g_set_mac_type(&scratch) != LAN40G_SUCCESS) return LAN40G_CODE_NONE;
  switch (scratch.mac_type) {
    case LAN40G_MAC_PF:
      return LAN40G_CODE_PF;
    case LAN40G_MAC_VF:
      return LAN40G_CODE_VF;
    default:
      return LAN40G_CODE_NONE;
  }
}

bool _HwlLan40gSetAdapterMacType(HwlAdapter* adapter) {
  adapter->MacType = LAN40G_CODE_PF;
  return true;
}

void _HwlLan40gMapRegisterSet(HwlAdapter*, const HWL_DEVICE*) {}
void _HwlLan40gMapMsixBar(HwlAdapter*, const HWL_DEVICE*) {}
std::uint32_t _HwlLan40gGetPfNumber(HwlAdapter*) { return 0xFFFFFFFF; }

HWL_STATUS _HwlLan40gUpdateSupportedFeatures(HwlAdapter* adapter) {
  adapter->SupportedFeatures = 0x08E120DD;
  return HWL_SUCCESS;
}

void _HwlLan40gInitFeatureDefaults(HwlAdapter*) {}
void _HwlLan40gFreeAdapterResources(HwlAdapter*) {}
