// The device test, the open the library never reaches, and the bodies no
// filler stores. The module has no operation table: its functions are
// recognised and named, never opened.
#include "lansw_i.h"

#include "hwl_features.h"
#include "lansw_mac_codes.h"

namespace {

constexpr std::uint32_t kFeatureBit17 = 1u << 17;
constexpr std::uint32_t kPhysicalLayerUnknown = 0;

std::uint16_t Word(const std::uint8_t* bytes, std::uint32_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace

std::uint32_t _HwlLanswGetMacTypeFromIds(const PCI_DEVICE* image) {
  if (image == nullptr) return 0;
  const std::uint8_t* bytes = image->bytes;
  lansw_hw hw{};
  hw.vendor_id = Word(bytes, 0x00);
  hw.device_id = Word(bytes, 0x02);
  hw.revision = bytes[0x08];
  hw.subsystem_id = Word(bytes, 0x2E);
  hw.subsystem_vendor_id = Word(bytes, 0x2C);
  if (lansw_set_mac_type(&hw) != 0) return 0;
  switch (hw.mac_type) {
    case lansw_mac_pf:
      return LANSW_MAC_PF;
    case lansw_mac_vf:
      return LANSW_MAC_VF;
    default:
      return 0;
  }
}

bool _HwlLanswIsAdapterSupported(const PCI_DEVICE* image) { return _HwlLanswGetMacTypeFromIds(image) != 0; }

HWL_STATUS _HwlLanswInitializeAdapter(HWL_DEVICE_LOCATION, HWL_DEVICE*, HwlAdapter**, std::uint32_t) {
  return HWL_SUCCESS;
}

HWL_DEVICE_ADDRESS _HwlLanswGetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  if (physical != nullptr) *physical = 0;
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  if (physical != nullptr) *physical = adapter->RegisterWindowPhysical;
  return adapter->RegisterWindow;
}

std::int32_t _HwlLanswGetModuleNumber(HwlAdapter*) { return LANSW_MODULE_NUMBER; }

std::uint32_t _HwlLanswGetPhysicalLayer(HwlAdapter*) {
  (void)HwlRegisterPhysicalLayerName(kPhysicalLayerUnknown, "Unknown");  // answers the code it was given
  return kPhysicalLayerUnknown;
}

bool _HwlLanswIsFeatureBit17Supported(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return false;
  return (adapter->SupportedFeatures & kFeatureBit17) != 0;
}

HWL_STATUS _HwlLanswClearWord(HwlAdapter*, std::uint32_t* word) {
  if (word != nullptr) *word = 0;
  return HWL_SUCCESS;
}

std::uint32_t _HwlLanswAnswer8000(HwlAdapter*) { return 0x8000; }
std::int32_t _HwlLanswAnswerMinusOne(HwlAdapter*) { return -1; }
bool _HwlLanswAnswerFalse(HwlAdapter*) { return false; }
void _HwlLanswDoNothing(HwlAdapter*) {}
HWL_STATUS _HwlLanswAnswerZero(HwlAdapter*) { return HWL_SUCCESS; }
