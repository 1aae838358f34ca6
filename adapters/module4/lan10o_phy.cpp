// PHY identification from the EEPROM.
#include "lan10o_phy.h"

#include "hwl_status.h"
#include "lan10o_flash.h"

namespace {

// Functions 0 and 1 share a word (high byte, low byte), as do 2 and 3.
constexpr std::uint32_t kFunctionsWithIdentity = 4;

std::uint8_t FunctionByte(std::uint16_t word, std::uint32_t function) {
  return static_cast<std::uint8_t>((function & 1) == 0 ? word >> 8 : word);
}

}  // namespace

HWL_STATUS _HwlLan10oIdentifyPhy(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oIdentifyPhy.\n");
  Lan10oContext* context = Lan10oCtx(adapter);
  if (context->phy.type != 0) return HWL_SUCCESS;
  const std::uint32_t function = context->function;
  if (function >= kFunctionsWithIdentity) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  if (context->eeprom.loaded == 0) {
    const HWL_STATUS status = _HwlLan10oLoadEepromLayout(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  const std::uint32_t start = _HwlLan10oGetEepromSectionStartOffset(adapter, 2);
  const std::uint32_t pair = function / 2;
  std::uint16_t word = 0;
  const HWL_STATUS type_status = HwlReadEeprom16(adapter, start + LAN10O_SECTION2_PHY_TYPE + pair, &word);
  if (type_status == HWL_SUCCESS) {
    const std::uint32_t type = FunctionByte(word, function);
    context->phy.external = type == 4 || type >= 8 ? 1 : 0;
    context->phy.clause22 = type == 2 || type == 5 ? 1 : 0;
    context->phy.type = type > LAN10O_PHY_TYPE_MAX ? LAN10O_PHY_TYPE_MAX : type;
  }
  const HWL_STATUS address_status = HwlReadEeprom16(adapter, start + LAN10O_SECTION2_PHY_ADDRESS + pair, &word);
  if (address_status == HWL_SUCCESS) context->phy.address = FunctionByte(word, function);
  HwlDebugPrint(LAN10O_TRACE, "_HwlLan10oIdentifyPhy: Phy identified as PHY TYPE %d.\n",
                static_cast<int>(context->phy.type));
  HwlDebugPrint(LAN10O_TRACE, "_HwlLan10oIdentifyPhy: Phy address set to %d.\n",
                static_cast<int>(context->phy.address));
  // A type that did not read is not reported as identified.
  return type_status != HWL_SUCCESS ? type_status : address_status;
}
