// The identification questions: media type, SFP module class, the PHY's
// abilities, the PBA number and string, the hardware information record,
// the largest packet, the pool mask and the receive addresses.
#include <cstring>

#include "hwl_defaults.h"
#include "hwl_features.h"
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_nvm.h"
#include "lan10g_i_identification.h"

namespace {

constexpr HWL_DEBUG_MASK kIdentityTrace = LAN10G_TRACE_INIT;
constexpr HWL_DEBUG_MASK kEepromFailureTrace = 0x840000;

constexpr std::uint32_t kUnknownMedia = 0xFFFF;
constexpr std::uint32_t kDorranMaxPacket = 8128;
constexpr std::uint32_t kMaxPacket = 0x3E00;
constexpr std::uint32_t kPoolMask = 0xFFFF;
constexpr std::uint32_t kFeatureBit17 = 0x20000;

// The hardware information value's registers, low then high dword:
// dorran's, then the later MACs'.
constexpr std::uint32_t kDorranInfo = 0x16004;
constexpr std::uint32_t kInfo = 0x1603C;

enum SfpClass : std::uint32_t { kSfpCopper = 0, kSfpOptical = 1, kSfpAbsent = 2, kSfpOther = 3 };

std::uint8_t Bit(std::uint64_t value, std::uint32_t bit) { return static_cast<std::uint8_t>((value >> bit) & 1); }

}  // namespace

std::uint32_t _HwlLan10gGetMediaType(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return kUnknownMedia;
  switch (lan10g_get_media_type(hw)) {
    case lan10g_media_fiber:
    case lan10g_media_fiber_multispeed:
    case lan10g_media_fiber_4:
    case lan10g_media_fiber_7:
      HwlDebugPrint(kIdentityTrace, "Media type is fiber.\n");
      return 1;
    case lan10g_media_qsfp:
      HwlDebugPrint(kIdentityTrace, "Media type is QSFP.\n");
      return 2;
    case lan10g_media_copper:
      HwlDebugPrint(kIdentityTrace, "Media type is copper.\n");
      return 0;
    case lan10g_media_backplane:
      HwlDebugPrint(kIdentityTrace, "Media type is SerDes.\n");
      return 3;
    default:
      return kUnknownMedia;
  }
}

std::uint32_t _HwlLan10gGetSfpModuleType(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return kSfpAbsent;
  switch (hw->phy.module_kind) {
    case lan10g_module_da_cu:
    case lan10g_module_da_cu_port0:
    case lan10g_module_da_cu_port1:
    case lan10g_module_da_active_port0:
    case lan10g_module_da_active_port1:
    case lan10g_module_1g_cu_port0:
    case lan10g_module_1g_cu_port1:
      return kSfpCopper;
    case lan10g_module_sr:
    case lan10g_module_lr:
    case lan10g_module_srlr_port0:
    case lan10g_module_srlr_port1:
    case lan10g_module_1g_sx_port0:
    case lan10g_module_1g_sx_port1:
    case lan10g_module_1g_lx_port0:
    case lan10g_module_1g_lx_port1:
    case lan10g_module_er_port0:
    case lan10g_module_er_port1:
      return kSfpOptical;
    case lan10g_module_not_present:
      return kSfpAbsent;
    default:
      return kSfpOther;
  }
}

HWL_STATUS _HwlLan10gGetPhySpeedAbilities(HwlAdapter* adapter, std::uint32_t* abilities) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (abilities == nullptr) return HWL_INVALID_PARAMETER;
  *abilities = 0;
  if (hw->phy.module_kind != lan10g_module_not_present) *abilities = lan10g_get_supported_physical_layer(hw);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t wanted = Lan10gIsDorran(adapter->MacType) ? kDorranMaxPacket : kMaxPacket;
  const std::uint32_t largest_dma = HwlGetMaximumDmaAllocationSize();
  adapter->MaxPacketSize = wanted < largest_dma ? wanted : largest_dma;
  if (size != nullptr) *size = adapter->MaxPacketSize;
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10gGetVmdqPoolMask(HwlAdapter*) { return kPoolMask; }

HWL_STATUS _HwlLan10gIsFeatureBit17Supported(HwlAdapter* adapter) {
  return (HwlGetSupportedFeatures(adapter) & kFeatureBit17) != 0 ? 1 : 0;
}

HWL_STATUS _HwlLan10gReadPbaNumber(HwlAdapter* adapter, std::uint32_t* number) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (number == nullptr) return HWL_INVALID_PARAMETER;
  if (lan10g_read_pba_num(hw, number) != 0) {
    HwlDebugPrint(kEepromFailureTrace, "Failed to read EEPROM or EEPROM image.");
    return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gReadPbaString(HwlAdapter* adapter, std::uint8_t* text, std::uint32_t* length) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (length == nullptr || text == nullptr) return HWL_INVALID_PARAMETER;
  switch (lan10g_read_pba_string(hw, text, *length)) {
    case 0:
      return HWL_SUCCESS;
    case LAN10G_NOT_IMPLEMENTED:
      return HwlStatus(kHwlNotImplemented);
    case LAN10G_ERR_NO_SPACE:
      HwlDebugPrint(kIdentityTrace, "The PBA string needs %u bytes\n", LAN10G_PBA_NUMBER_TEXT_BYTES);
      *length = LAN10G_PBA_NUMBER_TEXT_BYTES;
      return HwlStatus(kHwlNotEnoughSpace);
    default:
      return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  }
}

void _HwlLan10gDecodeHardwareInfo(std::uint64_t value, HwlHardwareInfo* record) {
  record->Value = value;
  record->F1 = static_cast<std::uint8_t>(HwlReverseBitRange(value, 0, 2));
  record->F2 = static_cast<std::uint8_t>(HwlReverseBitRange(value, 2, 4));
  record->F3 = static_cast<std::uint8_t>(HwlReverseBitRange(value, 6, 6));
  record->F4 = static_cast<std::uint16_t>(HwlReverseBitRange(value, 26, 5));
  record->F5 = HwlReverseBitRange(value, 31, 26);
  record->F6 = 0;
  record->F7 = static_cast<std::uint8_t>(HwlReverseBitRange(value, 13, 6));
  record->F7Flag = Bit(value, 12);
  record->F8 = static_cast<std::uint8_t>(HwlReverseBitRange(value, 20, 6));
  record->F8Flag = Bit(value, 19);
  record->F9 = Bit(value, 63);
}

HWL_STATUS _HwlLan10gGetHardwareInfoRecord(HwlAdapter* adapter, void* record) {
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint64_t value = HwlReadRegister64(adapter, kInfo);
  return HwlFillHardwareInfoRecord(value, _HwlLan10gDecodeHardwareInfo, record);
}

HWL_STATUS _HwlLan10gDorranGetHardwareInfoRecord(HwlAdapter* adapter, void* record) {
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint64_t value = HwlReadRegister64(adapter, kDorranInfo);
  return HwlFillHardwareInfoRecord(value, HwlDecodeHardwareInfo, record);
}

std::uint32_t _HwlLan10gGetReceiveAddressCount(HwlAdapter* adapter) {
  lan10g_hw* hw = Lan10gHw(adapter);
  return hw != nullptr ? lan10g_get_num_rar_entries(hw) : 0;
}

HWL_STATUS _HwlLan10gSetReceiveAddressAtIndex(HwlAdapter* adapter, std::uint32_t index, const std::uint8_t* address) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr || address == nullptr) return HWL_INVALID_PARAMETER;
  if (index >= HwlGetReceiveAddressCount(adapter)) return HWL_INVALID_PARAMETER;
  std::uint8_t copy[6];  // the shared code takes a writable address
  std::memcpy(copy, address, sizeof copy);
  (void)lan10g_set_rar(hw, index, copy, 0, LAN10G_RAH_AV);  // the index is in range
  return HWL_SUCCESS;
}

bool _HwlLan10gFindReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address, std::uint32_t pool) {
  if (Lan10gContext(adapter) == nullptr || address == nullptr) return false;
  const bool dorran = Lan10gIsDorran(adapter->MacType);
  std::uint32_t divisor = 1;
  std::uint8_t by_division = 1;
  (void)HwlGetQueueLayout(adapter, &divisor, nullptr, &by_division);  // answers no status
  // A layout without a divisor keeps every pool whole.
  const std::uint32_t folded = divisor != 0 ? pool % divisor : pool;
  const std::uint32_t divided = divisor != 0 ? pool / divisor : pool;
  const std::uint32_t count = HwlGetReceiveAddressCount(adapter);
  for (std::uint32_t index = 0; index < count; ++index) {
    std::uint8_t entry[6] = {};
    std::uint64_t pools = 0;
    std::uint8_t valid = 0;
    if (HwlGetReceiveAddress(adapter, index, entry, &pools, &valid) != HWL_SUCCESS || valid == 0) continue;
    bool member = false;
    if (dorran) {
      member = pools == pool || pools == folded;
    } else {
      // A pool past the word's 64 bits belongs to no entry.
      const std::uint32_t bit = by_division != 0 ? divided : folded;
      member = bit < 64 && ((pools >> bit) & 1) != 0;
    }
    if (member && std::memcmp(entry, address, sizeof entry) == 0) return true;
  }
  return false;
}
