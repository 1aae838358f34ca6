// PHY identification from the EEPROM, the MDIO frames and the PHY slots.
#include "lan10o_phy.h"

#include "hwl_status.h"
#include "lan10o_flash.h"
#include "lan10o_i_registers.h"
#include "lan10o_polls.h"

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

// ---- frames ------------------------------------------------------------------------------------

namespace {

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

// The PHY address from the EEPROM is the board's word: one that does not fit
// its five bits would reach the operation and start fields.
bool AddressFits(const Lan10oContext* context) { return context->phy.address < LAN10O_PHY_ADDRESS_LIMIT; }

std::uint32_t AddressField(const Lan10oContext* context) { return context->phy.address << LAN10O_MDIO_ADDRESS_SHIFT; }

// Identified on first use; the identification's failure is answered.
HWL_STATUS Identified(HwlAdapter* adapter) {
  return Lan10oCtx(adapter)->phy.type == 0 ? _HwlLan10oIdentifyPhy(adapter) : HWL_SUCCESS;
}

constexpr std::uint32_t kClause22Wait = 3;  // ms per clause-22 frame

}  // namespace

HWL_STATUS _HwlLan10oCheckPhyInterruptStatus(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oCheckPhyInterruptStatus.\n");
  std::uint32_t value = 0;
  for (std::uint32_t poll = 0; poll < gLan10oPolls.MdioCompletion; ++poll) {
    value = _HwlLan10oReadIndirect(adapter, LAN10O_IR_MDIO_STATUS);
    if ((value & LAN10O_MDIO_COMPLETE) != 0) {
      _HwlLan10oWriteIndirect(adapter, LAN10O_IR_MDIO_STATUS, LAN10O_MDIO_COMPLETE);
      return HWL_SUCCESS;
    }
    HwlDelayMicroseconds(1);
  }
  // Other status bits without the completion are no completion either.
  HwlDebugPrint(LAN10O_TRACE, "PHY Not Responding, interrupt Status = 0x%X.\n", value);
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlLan10oReadPhyRegisterClause22(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oReadPhyRegisterClause22.\n");
  const Lan10oContext* context = Lan10oCtx(adapter);
  if (reg >= LAN10O_CLAUSE22_REGISTERS || !AddressFits(context)) return 1;
  _HwlLan10oWriteIndirect(adapter, LAN10O_IR_MDIO,
                          LAN10O_MDIO_CLAUSE22 | LAN10O_MDIO_READ22 | AddressField(context) |
                              reg << LAN10O_MDIO_REGISTER_SHIFT | LAN10O_MDIO_TURNAROUND);
  HwlDelayMilliseconds(kClause22Wait);
  *value = static_cast<std::uint16_t>(_HwlLan10oReadIndirect(adapter, LAN10O_IR_MDIO));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oWritePhyRegisterClause22(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oWritePhyRegisterClause22.\n");
  const Lan10oContext* context = Lan10oCtx(adapter);
  if (reg >= LAN10O_CLAUSE22_REGISTERS || !AddressFits(context)) return 1;
  _HwlLan10oWriteIndirect(adapter, LAN10O_IR_MDIO,
                          LAN10O_MDIO_CLAUSE22 | LAN10O_MDIO_WRITE | AddressField(context) |
                              reg << LAN10O_MDIO_REGISTER_SHIFT | LAN10O_MDIO_TURNAROUND | value);
  HwlDelayMilliseconds(kClause22Wait);
  return HWL_SUCCESS;
}

namespace {

bool Clause45Fits(const Lan10oContext* context, std::uint32_t device, std::uint32_t reg) {
  return device < LAN10O_PHY_DEVICE_LIMIT && reg <= 0xFFFF && AddressFits(context);
}

// The address frame of a clause-45 access and its completion.
HWL_STATUS Address45(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg) {
  _HwlLan10oWriteIndirect(
      adapter, LAN10O_IR_MDIO,
      AddressField(Lan10oCtx(adapter)) | device << LAN10O_MDIO_REGISTER_SHIFT | LAN10O_MDIO_TURNAROUND | reg);
  return _HwlLan10oCheckPhyInterruptStatus(adapter);
}

}  // namespace

HWL_STATUS _HwlLan10oReadPhyRegisterClause45(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                             std::uint16_t* value) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oReadPhyRegisterClause45.\n");
  const Lan10oContext* context = Lan10oCtx(adapter);
  if (!Clause45Fits(context, device, reg)) return 1;
  HWL_STATUS status = Address45(adapter, device, reg);
  if (status != HWL_SUCCESS) return status;
  _HwlLan10oWriteIndirect(
      adapter, LAN10O_IR_MDIO,
      AddressField(context) | device << LAN10O_MDIO_REGISTER_SHIFT | LAN10O_MDIO_READ45 | LAN10O_MDIO_TURNAROUND);
  status = _HwlLan10oCheckPhyInterruptStatus(adapter);
  if (status != HWL_SUCCESS) return status;
  *value = static_cast<std::uint16_t>(_HwlLan10oReadIndirect(adapter, LAN10O_IR_MDIO));
  HwlDebugPrint(LAN10O_TRACE, "_HwlLan10oReadPhyRegisterClause45 returned value %d.\n", static_cast<int>(*value));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oWritePhyRegisterClause45(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                              std::uint16_t value) {
  const Lan10oContext* context = Lan10oCtx(adapter);
  if (!Clause45Fits(context, device, reg)) return 1;
  const HWL_STATUS status = Address45(adapter, device, reg);
  if (status != HWL_SUCCESS) return status;
  _HwlLan10oWriteIndirect(adapter, LAN10O_IR_MDIO,
                          AddressField(context) | device << LAN10O_MDIO_REGISTER_SHIFT | LAN10O_MDIO_WRITE |
                              LAN10O_MDIO_TURNAROUND | value);
  return _HwlLan10oCheckPhyInterruptStatus(adapter);
}

// ---- the slots -----------------------------------------------------------------------------------

std::int32_t _HwlLan10oGetPhyAddress(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return -1;
  return static_cast<std::int32_t>(Lan10oCtx(adapter)->phy.address);
}

HWL_STATUS _HwlLan10oReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  if (value == nullptr || !ValidHandle(adapter)) return 1;
  const HWL_STATUS status = Identified(adapter);
  if (status != HWL_SUCCESS) return status;
  if (Lan10oCtx(adapter)->phy.clause22 != 0) return _HwlLan10oReadPhyRegisterClause22(adapter, reg, value);
  return _HwlLan10oReadPhyRegisterClause45(adapter, 1, reg, value);
}

HWL_STATUS _HwlLan10oReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                         std::uint16_t* value) {
  if (value == nullptr || !ValidHandle(adapter)) return 1;
  const HWL_STATUS status = Identified(adapter);
  if (status != HWL_SUCCESS) return status;
  if (Lan10oCtx(adapter)->phy.clause22 != 0) return _HwlLan10oReadPhyRegisterClause22(adapter, reg, value);
  return _HwlLan10oReadPhyRegisterClause45(adapter, device, reg, value);
}

HWL_STATUS _HwlLan10oWritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  if (!ValidHandle(adapter)) return 1;
  const HWL_STATUS status = Identified(adapter);
  if (status != HWL_SUCCESS) return status;
  if (Lan10oCtx(adapter)->phy.clause22 != 0) return _HwlLan10oWritePhyRegisterClause22(adapter, reg, value);
  return _HwlLan10oWritePhyRegisterClause45(adapter, 1, reg, value);
}

HWL_STATUS _HwlLan10oWritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                          std::uint16_t value) {
  if (!ValidHandle(adapter)) return 1;
  const HWL_STATUS status = Identified(adapter);
  if (status != HWL_SUCCESS) return status;
  if (Lan10oCtx(adapter)->phy.clause22 != 0) return _HwlLan10oWritePhyRegisterClause22(adapter, reg, value);
  return _HwlLan10oWritePhyRegisterClause45(adapter, device, reg, value);
}

HWL_STATUS _HwlLan10oGetPhyId(HwlAdapter* adapter, std::uint32_t* id) {
  HwlDebugPrint(LAN10O_TRACE, "Entering function _HwlLan10oGetPhyId.\n");
  if (id == nullptr || !ValidHandle(adapter)) return 1;
  HWL_STATUS status = Identified(adapter);
  if (status != HWL_SUCCESS) return status;
  Lan10oContext* context = Lan10oCtx(adapter);
  if (context->phy.id == 0 && context->phy.type >= 4 && context->phy.type <= 9) {
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    status = HwlReadPhyRegister16Ex(adapter, 1, 2, &high);
    if (status == HWL_SUCCESS) status = HwlReadPhyRegister16Ex(adapter, 1, 3, &low);
    // An identifier half that did not read is not kept as the PHY's.
    if (status != HWL_SUCCESS) return status;
    context->phy.id = static_cast<std::uint32_t>(high) << 16 | (low & 0xFFF0u);
    context->phy.revision = low & 0xFu;
  }
  *id = context->phy.id;
  return HWL_SUCCESS;
}
