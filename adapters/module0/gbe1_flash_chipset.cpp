// The flash of the chipset-integrated MACs (codes 50 to 56), reached through
// the chipset's flash controller by the shared code's flash routines.
#include "gbe1_flash_chipset.h"
#include "gbe1_context.h"
#include "gbe1_flash.h"
#include "hwl_status.h"
#include "lan1g_baltreelan_nvm.h"

namespace {

constexpr std::uint32_t kSectorBytes = 4096;

bool IsHandleValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

[[nodiscard]] HWL_STATUS Failed() { return HwlStatus(kHwlFlashWriteFailed); }

[[nodiscard]] HWL_STATUS ReadWord(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  return lan1g_read_flash_word_baltreelan(Gbe1Hw(adapter), offset / 2, value) == 0 ? HWL_SUCCESS : Failed();
}

[[nodiscard]] HWL_STATUS WriteWord(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  return lan1g_write_flash_word_baltreelan(Gbe1Hw(adapter), offset / 2, value) == 0 ? HWL_SUCCESS : Failed();
}

// Both banks, the second tried even when the first fails; a failure of
// either is reported.
[[nodiscard]] HWL_STATUS EraseBothBanks(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const bool first = lan1g_erase_flash_bank_baltreelan(hw, 0) == 0;
  const bool second = lan1g_erase_flash_bank_baltreelan(hw, 1) == 0;
  return first && second ? HWL_SUCCESS : HwlStatus(kHwlFlashCouldNotBeErased);
}

}  // namespace

HWL_STATUS _HwlGbe1BaltreeWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  if (!IsHandleValid(adapter)) return 1;
  return lan1g_write_flash_byte_baltreelan(Gbe1Hw(adapter), offset, value) == 0 ? HWL_SUCCESS : Failed();
}

HWL_STATUS _HwlGbe1BaltreeWriteFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  if (!IsHandleValid(adapter)) return 1;
  return WriteWord(adapter, offset, value);
}

HWL_STATUS _HwlGbe1BaltreeWriteFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!IsHandleValid(adapter)) return 1;
  const HWL_STATUS low = WriteWord(adapter, offset, static_cast<std::uint16_t>(value));
  const HWL_STATUS high = WriteWord(adapter, offset + 2, static_cast<std::uint16_t>(value >> 16));
  return low == HWL_SUCCESS && high == HWL_SUCCESS ? HWL_SUCCESS : Failed();
}

HWL_STATUS _HwlGbe1BaltreeReadFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value) {
  if (!IsHandleValid(adapter) || value == nullptr) return 1;
  return lan1g_read_flash_byte_baltreelan(Gbe1Hw(adapter), offset, value) == 0 ? HWL_SUCCESS : Failed();
}

HWL_STATUS _HwlGbe1BaltreeReadFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  if (!IsHandleValid(adapter) || value == nullptr) return 1;
  return ReadWord(adapter, offset, value);
}

HWL_STATUS _HwlGbe1BaltreeReadFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!IsHandleValid(adapter) || value == nullptr) return 1;
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  if (ReadWord(adapter, offset, &low) != HWL_SUCCESS || ReadWord(adapter, offset + 2, &high) != HWL_SUCCESS) {
    return Failed();
  }
  *value = std::uint32_t{high} << 16 | low;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1BaltreeEraseFlashImage(HwlAdapter* adapter) {
  if (!IsHandleValid(adapter)) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the bank erases fail on an unmapped controller
  return EraseBothBanks(adapter);
}

HWL_STATUS _HwlGbe1BaltreeEraseFlashRegion(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t size) {
  if (!IsHandleValid(adapter)) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the size below says what was found
  const std::uint64_t start = offset & ~(kSectorBytes - 1);
  const std::uint64_t span = (std::uint64_t{size} + kSectorBytes - 1) & ~std::uint64_t{kSectorBytes - 1};
  if (start + span > adapter->FlashInfo.FlashSize) return 1;
  // The controller erases whole banks only.
  return EraseBothBanks(adapter);
}
