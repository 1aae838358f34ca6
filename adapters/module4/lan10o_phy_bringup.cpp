// The PHY steps of the open and the reset. Scripts are (device, register,
// value) rows; a device below 32 is added to 32 * f where the row says the
// port's own PHY (devices 1 and 3 of P | f).
#include "lan10o_phy_bringup.h"

#include "hwl_status.h"
#include "lan10o_i_registers.h"
#include "lan10o_phy.h"
#include "lan10o_polls.h"

namespace {

struct ScriptRow {
  std::uint32_t device;
  std::uint32_t reg;
  std::uint16_t value;
};

constexpr std::uint32_t kHeartbeatRegister = 0xD7EE;
constexpr std::uint32_t kFirmwareStateRegister = 0xD7FD;
constexpr std::uint32_t kFirmwareKickRegister = 0xE854;
constexpr std::uint16_t kFirmwareReady = 0x30;
constexpr std::uint16_t kType9Loopback = 0x0E03;
constexpr std::uint16_t kType9Normal = 0x0E00;

// clang-format off
constexpr ScriptRow k10gbHead[] = {
    {1, 0x0000, 0x8000}, {1, 0xC300, 0x0000}, {1, 0xC316, 0x000A}, {1, 0xC318, 0x0052}};
constexpr ScriptRow k10gbTypes4And8[] = {{1, 0xC302, 0x000C}, {1, 0xC319, 0x0008}, {3, 0x0027, 0x0001}};
constexpr ScriptRow k10gbOthers[] = {{1, 0xC302, 0x0004}, {1, 0xC319, 0x0038}, {3, 0x0027, 0x0013}};
constexpr ScriptRow k10gbTail[] = {
    {1, 0xC31A, 0x0098}, {3, 0x0026, 0x0E00}, {1, 0xD006, 0x0007}, {1, 0xD007, 0x000A},
    {1, 0xD008, 0x0009}, {3, 0x0028, 0xA528}, {1, 0xC300, 0x0002}};
// Type 9: the loopback row's value follows the PHY-loopback word.
constexpr ScriptRow kType9Head[] = {
    {1, 0x0000, 0x8000}, {1, 0xC300, 0x0000}, {1, 0xC302, 0x000C}, {1, 0xC316, 0x000A},
    {1, 0xC318, 0x0052}, {1, 0xC31A, 0x0080}};
constexpr ScriptRow kType9Tail[] = {
    {1, 0xC319, 0x0010}, {3, 0x0027, 0x0013}, {1, 0xD006, 0x0007}, {1, 0xD007, 0x000A},
    {1, 0xD008, 0x0009}, {3, 0x0028, 0xA528}, {3, 0x0022, 0x406D}, {3, 0x0023, 0x0020},
    {1, 0xC300, 0x0002}, {1, 0xD006, 0x000B}, {1, 0xD007, 0x0003}, {1, 0xD008, 0x0004}};
// After the firmware is ready (plain device 1: address P).
constexpr ScriptRow kReadyRows[] = {
    {1, 0xD003, 0x0000}, {1, 0xF00D, 0x00FE}, {1, 0xF00E, 0x0032}, {1, 0xF00F, 0x0002}, {1, 0xC314, 0x0063}};
// clang-format on

std::uint32_t PortDevice(HwlAdapter* adapter, std::uint32_t device) {
  return 32u * Lan10oCtx(adapter)->function + device;
}

// The rows in order; the first that does not complete ends the script.
template <std::size_t N>
HWL_STATUS RunScript(HwlAdapter* adapter, const ScriptRow (&rows)[N], bool port_devices) {
  for (const ScriptRow& row : rows) {
    const std::uint32_t device = port_devices ? PortDevice(adapter, row.device) : row.device;
    const HWL_STATUS status = HwlWritePhyRegister16Ex(adapter, device, row.reg, row.value);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// Clears bits 2-4 of a port enable register and sets `bits`.
void SetPortSetup(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t bits) {
  _HwlLan10oWriteIndirect(adapter, reg, (_HwlLan10oReadIndirect(adapter, reg) & ~0x1Cu) | bits);
}

// A clause-22 register read through the slot; the read cannot fail on this PHY.
std::uint16_t Read22(HwlAdapter* adapter, std::uint32_t reg) {
  std::uint16_t value = 0;
  (void)HwlReadPhyRegister16(adapter, reg, &value);
  return value;
}

// Types 3, 4 and 8: the firmware must reach its ready state.
HWL_STATUS WaitFirmwareReady(HwlAdapter* adapter) {
  HWL_STATUS result = HwlStatus(kHwlAdapterInitializationFailed);
  for (std::uint32_t pass = 0; pass < gLan10oPolls.PhyFirmwareState; ++pass) {
    std::uint16_t state = 0;
    const HWL_STATUS read = HwlReadPhyRegister16Ex(adapter, 3, kFirmwareStateRegister, &state);
    if (read == HWL_SUCCESS && pass == 0 && state == 0) {
      // A firmware that has not begun is nudged once.
      (void)HwlWritePhyRegister16Ex(adapter, 3, kFirmwareKickRegister, 0x00C0);
      (void)HwlWritePhyRegister16Ex(adapter, 3, kFirmwareKickRegister, 0x0040);
    }
    if (read == HWL_SUCCESS && state >= kFirmwareReady) {
      result = HWL_SUCCESS;
      break;
    }
    result = HwlStatus(kHwlAdapterInitializationFailed);
    HwlDelayMilliseconds(10);
  }
  return result;
}

HWL_STATUS ResetType9(HwlAdapter* adapter) {
  HWL_STATUS status = RunScript(adapter, kType9Head, true);
  if (status == HWL_SUCCESS) {
    const std::uint16_t loopback = Lan10oCtx(adapter)->phy.loopback_engaged == 1 ? kType9Loopback : kType9Normal;
    status = HwlWritePhyRegister16Ex(adapter, PortDevice(adapter, 3), 0x0026, loopback);
  }
  if (status == HWL_SUCCESS) status = RunScript(adapter, kType9Tail, true);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(10);
  for (std::uint32_t check = 0; check < gLan10oPolls.PhyHeartbeatType9; ++check) {
    if (check != 0) HwlDelayMilliseconds(100);
    if (_HwlLan10oCheckPhyFwHeartbeat(adapter)) return HWL_SUCCESS;
  }
  return HwlStatus(kHwlAdapterInitializationFailed);
}

}  // namespace

bool _HwlLan10oCheckPhyFwHeartbeat(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oCheckPhyFwHeartbeat.\n");
  const std::uint32_t device = PortDevice(adapter, 3);
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  // A read that failed shows no heartbeat, whatever the other gave.
  if (HwlReadPhyRegister16Ex(adapter, device, kHeartbeatRegister, &first) != HWL_SUCCESS) return false;
  HwlDelayMilliseconds(10);
  if (HwlReadPhyRegister16Ex(adapter, device, kHeartbeatRegister, &second) != HWL_SUCCESS) return false;
  if (first == second) return false;
  HwlDebugPrint(LAN10O_TRACE, "HeartBeat found\n");
  return true;
}

HWL_STATUS _HwlLan10o10gbPhyFw(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10o10gbPhyFw.\n");
  const std::uint32_t type = Lan10oCtx(adapter)->phy.type;
  HWL_STATUS status = RunScript(adapter, k10gbHead, true);
  if (status == HWL_SUCCESS) {
    status = type == 4 || type == 8 ? RunScript(adapter, k10gbTypes4And8, true) : RunScript(adapter, k10gbOthers, true);
  }
  if (status == HWL_SUCCESS) status = RunScript(adapter, k10gbTail, true);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(690);
  for (std::uint32_t check = 0; check < gLan10oPolls.PhyHeartbeat; ++check) {
    HwlDelayMilliseconds(1);
    if (_HwlLan10oCheckPhyFwHeartbeat(adapter)) return HWL_SUCCESS;
  }
  return HwlStatus(kHwlAdapterInitializationFailed);
}

HWL_STATUS _HwlLan10oResetPhyCore(HwlAdapter* adapter) {
  (void)HwlWritePhyRegister16(adapter, 0, 0x8000);  // clause 22: cannot fail
  for (std::uint32_t poll = 0; poll < gLan10oPolls.PhyCoreReset; ++poll) {
    if ((Read22(adapter, 0) & 0x8000) == 0) return HWL_SUCCESS;
  }
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlLan10oSetPhyControl(HwlAdapter* adapter, bool autoneg) {
  if (!autoneg) return HwlStatus(kHwlNotImplemented);
  const std::uint16_t control = static_cast<std::uint16_t>((Read22(adapter, 0) & ~0x4000u) | 0x1140u);
  (void)HwlWritePhyRegister16(adapter, 0, control);
  (void)Read22(adapter, 0);
  (void)Read22(adapter, 23);
  (void)Read22(adapter, 30);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10o1gbPhyFw(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10o1gbPhyFw.\n");
  SetPortSetup(adapter, Lan10oPortRegister(Lan10oCtx(adapter), LAN10O_IR_PORT_SETUP), 0x4);
  (void)Read22(adapter, 1);
  (void)HwlWritePhyRegister16(adapter, 23, 0xB000);
  const HWL_STATUS status = _HwlLan10oResetPhyCore(adapter);
  if (status != HWL_SUCCESS) return status;
  (void)_HwlLan10oSetPhyControl(adapter, true);  // the mode it sets is built
  (void)Read22(adapter, 25);
  (void)HwlWritePhyRegister16(adapter, 25, 0xFFEE);
  (void)Read22(adapter, 25);
  const std::uint16_t advertised = Read22(adapter, 4);
  (void)HwlWritePhyRegister16(adapter, 4, static_cast<std::uint16_t>((advertised & 0x3C1F) | 0xC000));
  (void)Read22(adapter, 4);
  const std::uint16_t gigabit = Read22(adapter, 9);
  (void)HwlWritePhyRegister16(adapter, 9, static_cast<std::uint16_t>(gigabit & 0xFEFF));
  (void)Read22(adapter, 9);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oInitializePhy(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oInitializePhy.\n");
  const HWL_STATUS status = _HwlLan10oIdentifyPhy(adapter);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t type = Lan10oCtx(adapter)->phy.type;
  if (type >= 4 && type <= 9) {
    SetPortSetup(adapter, LAN10O_IR_PORT_SETUP, 0x15);
    return HWL_SUCCESS;
  }
  return type == 2 ? _HwlLan10o1gbPhyFw(adapter) : HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oResetPhy(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering Function _HwlLan10oResetPhy.\n");
  HWL_STATUS status = HWL_SUCCESS;
  switch (Lan10oCtx(adapter)->phy.type) {
    case 3:
    case 4:
    case 8:
      if (!_HwlLan10oCheckPhyFwHeartbeat(adapter)) {
        status = _HwlLan10o10gbPhyFw(adapter);
        if (status != HWL_SUCCESS) return status;
      }
      status = WaitFirmwareReady(adapter);
      if (status != HWL_SUCCESS) return status;
      return RunScript(adapter, kReadyRows, false);
    case 2:
      return _HwlLan10o1gbPhyFw(adapter);
    case 9:
      return ResetType9(adapter);
    default:
      return HWL_SUCCESS;
  }
}
