// The 100-megabit module's PHY access: one MDI operation at a time through
// the controller's MDI control register, polled for its ready bit.
#include "fe100_phy.h"

#include "fe100_context.h"
#include "fe100_i_devices.h"
#include "fe100_polls.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kPhyTrace = 0x1000;

constexpr std::uint32_t kMdiControl = FE100_CSR_MDI_CONTROL;
constexpr std::uint32_t kMdiReady = 0x10000000;
constexpr std::uint32_t kMdiWrite = 0x04000000;
constexpr std::uint32_t kMdiRead = 0x08000000;
constexpr std::uint32_t kLinkChange = FE100_CSR_LINK_EVENT;
constexpr std::uint32_t kLinkChangeEvent = 0x80000000;

constexpr std::uint32_t kFlowControlByte = 19;
constexpr std::uint8_t kForcedFullDuplex = 0x40;
constexpr std::uint16_t kStatusLink = 0x0004;
constexpr std::uint16_t kStatusAutoNegDone = 0x0020;
constexpr std::uint16_t kAlternateLink = 0x0400;
constexpr std::uint32_t kNoForcedSetting = 0xFFFF;

// Link and auto-negotiation waits: register 1 read twice per try.
HWL_STATUS WaitForStatusBit(HwlAdapter* adapter, std::uint16_t bit) {
  for (std::uint32_t attempt = 0; attempt < gFe100Polls.LinkWait; ++attempt) {
    (void)Fe100ReadPhy(adapter, FE100_PHY_STATUS);
    if ((Fe100ReadPhy(adapter, FE100_PHY_STATUS) & bit) != 0) return HWL_SUCCESS;
    HwlDelayMilliseconds(100);
  }
  return HwlStatus(kHwlAdapterHasNoLink);
}

bool IsValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

}  // namespace

std::uint16_t _HwlFe100MdioCtrl(HwlAdapter* adapter, std::uint32_t opcode, std::uint32_t phy_register,
                                std::uint16_t data, bool* timed_out) {
  const std::uint32_t address = static_cast<std::uint32_t>(_HwlFe100GetPhyAddress(adapter)) & 0x1F;
  const std::uint32_t command = opcode | (phy_register & 0x1F) << 16 | data | address << 21;
  (void)HwlWriteMacRegister32(adapter, kMdiControl, command);  // a refused write shows as a time-out below
  std::uint32_t value = 0;
  bool ready = false;
  for (std::uint32_t poll = 0; poll < gFe100Polls.MdiReady && !ready; ++poll) {
    HwlDelayMicroseconds(20);
    if (HwlReadMacRegister32(adapter, kMdiControl, &value) != HWL_SUCCESS) value = 0;
    ready = (value & kMdiReady) != 0;
  }
  if (!ready) HwlDebugPrint(kPhyTrace, "_HwlFe100MdioCtrl: PHY operation timed out!!!\n");
  if (timed_out != nullptr) *timed_out = !ready;
  return static_cast<std::uint16_t>(value);
}

std::uint16_t Fe100ReadPhy(HwlAdapter* adapter, std::uint32_t phy_register) {
  return _HwlFe100MdioCtrl(adapter, kMdiRead, phy_register, 0);
}

void Fe100WritePhy(HwlAdapter* adapter, std::uint32_t phy_register, std::uint16_t value) {
  (void)_HwlFe100MdioCtrl(adapter, kMdiWrite, phy_register, value);
}

bool Fe100HasAlternatePhy(HwlAdapter* adapter) {
  std::uint32_t id = 0;
  return _HwlFe100GetPhyId(adapter, &id) == HWL_SUCCESS && _HwlFe100IsAlternatePhyId(id);
}

std::int32_t _HwlFe100GetPhyAddress(HwlAdapter* adapter) { return _HwlFe100IsFiberBoard(adapter) ? 0 : 1; }

HWL_STATUS _HwlFe100GetPhyId(HwlAdapter* adapter, std::uint32_t* id) {
  if (!IsValid(adapter) || id == nullptr) return 1;
  const std::uint32_t high = Fe100ReadPhy(adapter, 2);
  *id = high << 16 | Fe100ReadPhy(adapter, 3);
  return HWL_SUCCESS;
}

// A register number above 31 would spill into the address and opcode
// fields; a ready bit that never comes leaves nothing to report as read.
HWL_STATUS _HwlFe100ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t phy_register, std::uint16_t* value) {
  if (!IsValid(adapter) || value == nullptr || phy_register > FE100_PHY_HIGHEST_REGISTER) return 1;
  bool timed_out = false;
  const std::uint16_t read = _HwlFe100MdioCtrl(adapter, kMdiRead, phy_register, 0, &timed_out);
  if (timed_out) return HwlStatus(kHwlTimeoutError);
  *value = read;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100WritePhyRegister16(HwlAdapter* adapter, std::uint32_t phy_register, std::uint16_t value) {
  if (!IsValid(adapter) || phy_register > FE100_PHY_HIGHEST_REGISTER) return 1;
  bool timed_out = false;
  (void)_HwlFe100MdioCtrl(adapter, kMdiWrite, phy_register, value, &timed_out);
  return timed_out ? HwlStatus(kHwlTimeoutError) : HWL_SUCCESS;
}

HWL_STATUS _HwlFe100SetLed(HwlAdapter* adapter, std::uint8_t mode) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Fe100HasAlternatePhy(adapter)) {
    Fe100WritePhy(adapter, FE100_PHY_ALTERNATE_LED, mode != 0 ? 0x55 : 0);
  } else if ((mode & 1) != 0) {
    Fe100WritePhy(adapter, FE100_PHY_STANDARD_LED, 4);
  } else {
    Fe100WritePhy(adapter, FE100_PHY_STANDARD_LED, adapter->MacType < 0x10008 ? 7 : 5);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask) {
  *mask = _HwlFe100IsFiberBoard(adapter) ? 8 : 15;
  return HWL_SUCCESS;
}

bool _HwlFe100HasLinkStateChanged(HwlAdapter* adapter) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, kLinkChange, &value) != HWL_SUCCESS) return false;
  if ((value & kLinkChangeEvent) == 0) return false;
  (void)HwlWriteMacRegister32(adapter, kLinkChange, value);  // the event is reported either way
  return true;
}

std::uint32_t _HwlFe100GetMediaType(HwlAdapter* adapter) { return _HwlFe100IsFiberBoard(adapter) ? 1 : 0; }

void _HwlFe100SetupMdiMdix(HwlAdapter* adapter) {
  if (adapter->RevisionId < 15) return;
  std::uint16_t word = 0;
  if (HwlReadEeprom16(adapter, 3, &word) != HWL_SUCCESS) return;  // no word: the PHY keeps its setting
  const std::uint16_t value = Fe100ReadPhy(adapter, FE100_PHY_MDIX);
  Fe100WritePhy(adapter, FE100_PHY_MDIX, static_cast<std::uint16_t>((value & ~0x80u) | (word & 0x80u)));
}

bool Fe100PhyHasLink(HwlAdapter* adapter) {
  if (Fe100HasAlternatePhy(adapter)) return (Fe100ReadPhy(adapter, FE100_PHY_ALTERNATE_STATUS) & kAlternateLink) != 0;
  (void)Fe100ReadPhy(adapter, FE100_PHY_STATUS);  // the link bit latches low: the second read is the state now
  return (Fe100ReadPhy(adapter, FE100_PHY_STATUS) & kStatusLink) != 0;
}

HWL_STATUS _HwlFe100WaitForLink(HwlAdapter* adapter) { return WaitForStatusBit(adapter, kStatusLink); }
HWL_STATUS _HwlFe100WaitForAutoNeg(HwlAdapter* adapter) { return WaitForStatusBit(adapter, kStatusAutoNegDone); }

HWL_STATUS _HwlFe100SetForcedSpeedDuplex(HwlAdapter* adapter, const HwlLinkSettings* settings) {
  std::uint16_t control = Fe100ReadPhy(adapter, FE100_PHY_CONTROL) & ~0x5000u;
  std::uint8_t& flow = Fe100Ctx(adapter)->map[kFlowControlByte];
  HWL_STATUS result = HWL_SUCCESS;
  switch (settings->ForcedSpeedDuplex) {
    case 1:
      control &= ~0x2000u;
      break;
    case 2:
      control = (control & ~0x2000u) | 0x0100u;
      flow |= kForcedFullDuplex;
      break;
    case 4:
      control |= 0x2000u;
      break;
    case 8:
      control |= 0x2100u;
      flow |= kForcedFullDuplex;
      break;
    case 0:
    case kNoForcedSetting:
      break;
    default:
      result = 1;
      break;
  }
  Fe100WritePhy(adapter, FE100_PHY_CONTROL, control);
  HwlDelayMilliseconds(100);
  return result;
}
