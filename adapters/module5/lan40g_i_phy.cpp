// PHY registers through the MAC's MDIO interface: one command and one data
// register per MDIO port, the port the function capabilities name. Which
// clause reaches a PHY follows its type in the link status; reads and writes
// of a type take the same clause, so a write lands where the read of the
// same address looks.
#include "lan40g_i_phy.h"

#include "hwl_status.h"
#include "lan40g_i_polls.h"

namespace {

constexpr std::uint32_t kMdioCommand = 0x8818C;  // + 4 x port
constexpr std::uint32_t kMdioData = 0x8819C;     // + 4 x port; read data in bits 16-31
constexpr std::uint32_t kMdioPorts = 4;
constexpr std::uint32_t kMdioBusy = 1u << 30;
constexpr std::uint32_t kMdioFieldLimit = 32;  // register and device fields are five bits wide
constexpr std::uint32_t kPortShift = 21;
constexpr std::uint32_t kFieldShift = 16;

constexpr std::uint32_t kClause22Read = 0x58000000;
constexpr std::uint32_t kClause22Write = 0x54000000;
constexpr std::uint32_t kClause45Address = 0x40000000;
constexpr std::uint32_t kClause45Read = 0x4C000000;
constexpr std::uint32_t kClause45Write = 0x44000000;

constexpr std::uint32_t kPlainDevice = 1;  // the device of the plain register calls

constexpr HWL_DEBUG_MASK kReadTrace = 0x80;
constexpr HWL_DEBUG_MASK kWriteTrace = 0x100;
constexpr HWL_DEBUG_MASK kRegisterTrace = 0x2;

enum class Clause { k22, k45, kUnknown };

// PHY types by the clause that reaches them; any type not listed is unknown.
struct PhyTypeRow {
  std::uint32_t first;
  std::uint32_t last;
  Clause clause;
};
constexpr PhyTypeRow kPhyTypes[] = {
    {.first = 0, .last = 1, .clause = Clause::k22},
    {.first = 2, .last = 11, .clause = Clause::k45},
    {.first = 17, .last = 18, .clause = Clause::k22},
    {.first = 19, .last = 27, .clause = Clause::k45},
};

Clause ClauseOf(std::uint32_t phy_type) {
  for (const PhyTypeRow& row : kPhyTypes) {
    if (phy_type >= row.first && phy_type <= row.last) return row.clause;
  }
  return Clause::kUnknown;
}

// The PHY type as the firmware last reported it, fetched first when the
// context says the link status is stale (a failed fetch keeps the last one).
std::uint32_t CurrentPhyType(lan40g_hw* hw) {
  if (hw->get_link_info != 0) (void)lan40g_get_link_up(hw);
  return hw->link.phy_type;
}

struct Port {
  HwlAdapter* adapter;
  std::uint32_t number;
  std::uint32_t command() const { return kMdioCommand + 4 * number; }
  std::uint32_t data() const { return kMdioData + 4 * number; }
  std::uint32_t Word(std::uint32_t operation, std::uint32_t field, std::uint32_t address = 0) const {
    return operation | number << kPortShift | field << kFieldShift | (address & 0xFFFF);
  }
};

// The port the function capabilities name, when it is one of the four the
// MAC has: a larger one would reach another port's registers.
bool PortOf(HwlAdapter* adapter, Port* port) {
  const lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr || hw->func_caps.mdio_port >= kMdioPorts) return false;
  *port = Port{adapter, hw->func_caps.mdio_port};
  return true;
}

void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // the window holds every MDIO register
}

// Starts a command and waits for the MAC to clear busy: at most
// gLan40gModulePolls.MdioBusy reads of the command register, 1 ms apart.
bool Execute(const Port& port, std::uint32_t command) {
  Write(port.adapter, port.command(), command);
  for (std::uint32_t poll = 0; poll < gLan40gModulePolls.MdioBusy; ++poll) {
    if (poll != 0) HwlDelayMilliseconds(1);
    std::uint32_t value = 0;
    if (HwlReadMacRegister32(port.adapter, port.command(), &value) == HWL_SUCCESS && (value & kMdioBusy) == 0) {
      return true;
    }
  }
  return false;
}

std::uint16_t ReadData(const Port& port) {
  std::uint32_t value = 0;
  (void)HwlReadMacRegister32(port.adapter, port.data(), &value);  // inside the window: cannot fail
  return static_cast<std::uint16_t>(value >> 16);
}

HWL_STATUS ReadClause45(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg, std::uint16_t* value) {
  Port port{};
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  if (!PortOf(adapter, &port)) {
    HwlDebugPrint(kReadTrace, "_HwlLan40gReadPhyRegisterClause45: Port number out of boundaries <0;3>");
    return HWL_INVALID_PARAMETER;
  }
  if (device >= kMdioFieldLimit || reg >= kMdioFieldLimit) {
    HwlDebugPrint(kReadTrace, "_HwlLan40gReadPhyRegisterClause45: Register out of boundaries\n");
    return HWL_INVALID_PARAMETER;
  }
  if (!Execute(port, port.Word(kClause45Address, device, reg))) {
    HwlDebugPrint(kReadTrace, "Failed to execute clause 45 'address' command");
    return HWL_INVALID_PARAMETER;
  }
  // Still busy, the data register holds whatever an earlier command left.
  if (!Execute(port, port.Word(kClause45Read, device))) {
    HwlDebugPrint(kReadTrace, "Failed to execute clause 45 'read' command");
    return HWL_INVALID_PARAMETER;
  }
  *value = ReadData(port);
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlLan40gReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  return _HwlLan40gReadPhyRegister16Ex(adapter, kPlainDevice, reg, value);
}

HWL_STATUS _HwlLan40gWritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  return _HwlLan40gWritePhyRegister16Ex(adapter, kPlainDevice, reg, value);
}

HWL_STATUS _HwlLan40gReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                         std::uint16_t* value) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  switch (ClauseOf(CurrentPhyType(hw))) {
    case Clause::k22:
      return _HwlLan40gReadPhyRegisterClause22(adapter, reg, value);
    case Clause::k45:
      return _HwlLan40gReadPhyRegisterClause45(adapter, device, reg, value);
    case Clause::kUnknown:
      break;
  }
  HwlDebugPrint(kReadTrace, "_HwlLan40gReadPhyRegister16Ex: unidentified phy type.\n");
  return HWL_INVALID_PARAMETER;
}

HWL_STATUS _HwlLan40gWritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                          std::uint16_t value) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  switch (ClauseOf(CurrentPhyType(hw))) {
    case Clause::k22:
      return _HwlLan40gWritePhyRegisterClause22(adapter, reg, value);
    case Clause::k45:
      return _HwlLan40gWritePhyRegisterClause45(adapter, device, reg, value);
    case Clause::kUnknown:
      break;
  }
  HwlDebugPrint(kWriteTrace, "_HwlLan40gWritePhyRegister16Ex: unidentified phy type.\n");
  return HWL_INVALID_PARAMETER;
}

HWL_STATUS _HwlLan40gReadPhyRegisterClause22(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  Port port{};
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  if (!PortOf(adapter, &port)) {
    HwlDebugPrint(kReadTrace, "_HwlLan40gReadPhyRegisterClause22: Port number out of boundaries <0;3>");
    return HWL_INVALID_PARAMETER;
  }
  if (reg >= kMdioFieldLimit) {
    HwlDebugPrint(kReadTrace, "_HwlLan40gReadPhyRegisterClause22: Register out of boundaries\n");
    return HWL_INVALID_PARAMETER;
  }
  if (!Execute(port, port.Word(kClause22Read, reg))) {
    HwlDebugPrint(kRegisterTrace, "_HwlLan40gReadPhyRegisterClause22: failed to read MAC register");
    return HWL_INVALID_PARAMETER;
  }
  *value = ReadData(port);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gWritePhyRegisterClause22(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  Port port{};
  if (!PortOf(adapter, &port)) {
    HwlDebugPrint(kWriteTrace, "_HwlLan40gWritePhyRegisterClause22: Port number out of boundaries <0;3>");
    return HWL_INVALID_PARAMETER;
  }
  if (reg >= kMdioFieldLimit) {
    HwlDebugPrint(kWriteTrace, "_HwlLan40gWritePhyRegisterClause22: Register out of boundaries\n");
    return HWL_INVALID_PARAMETER;
  }
  Write(adapter, port.data(), value);
  if (!Execute(port, port.Word(kClause22Write, reg))) {
    HwlDebugPrint(kRegisterTrace, "_HwlLan40gWritePhyRegisterClause22: failed to read MAC register");
    return HWL_INVALID_PARAMETER;
  }
  return HWL_SUCCESS;
}

// Every road out, refusals included, traces the value the caller now holds.
HWL_STATUS _HwlLan40gReadPhyRegisterClause45(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                             std::uint16_t* value) {
  const HWL_STATUS status = ReadClause45(adapter, device, reg, value);
  HwlDebugPrint(kReadTrace, "_HwlLan40gReadPhyRegisterClause45 returned value %d.\n", value != nullptr ? *value : 0);
  return status;
}

HWL_STATUS _HwlLan40gWritePhyRegisterClause45(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                              std::uint16_t value) {
  Port port{};
  if (!PortOf(adapter, &port)) {
    HwlDebugPrint(kWriteTrace, "_HwlLan40gWritePhyRegisterClause45: Port number out of boundaries <0;3>");
    return HWL_INVALID_PARAMETER;
  }
  if (device >= kMdioFieldLimit || reg >= kMdioFieldLimit) {
    HwlDebugPrint(kWriteTrace, "_HwlLan40gWritePhyRegisterClause45: Register out of boundaries\n");
    return HWL_INVALID_PARAMETER;
  }
  if (!Execute(port, port.Word(kClause45Address, device, reg))) {
    HwlDebugPrint(kWriteTrace, "Failed to execute clause 45 'address' command");
    return HWL_INVALID_PARAMETER;
  }
  Write(adapter, port.data(), value);
  // Still busy, the write has not reached the PHY.
  if (!Execute(port, port.Word(kClause45Write, device))) {
    HwlDebugPrint(kWriteTrace, "Failed to execute clause 45 'write' command");
    return HWL_INVALID_PARAMETER;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetPhyId(HwlAdapter*, std::uint32_t* id) {
  if (id == nullptr) return HWL_INVALID_PARAMETER;
  *id = 0;  // the module keeps no PHY identifier
  return HWL_SUCCESS;
}
