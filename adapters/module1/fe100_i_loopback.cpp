// The 100-megabit module's loopback modes. Only the map bytes change for the
// MAC's loopback; the PHY's and the external plug's also set PHY register 0.
#include "fe100_i_loopback.h"

#include "fe100_context.h"
#include "fe100_i_devices.h"
#include "fe100_phy.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kLoopbackTrace = 0x2000;
constexpr HWL_DEBUG_MASK kLinkSetupTrigger = 0x100;
constexpr HWL_DEBUG_MASK kLinkSetupExtra = 0x1000;

constexpr std::uint32_t kLoopbackByte = 10;
constexpr std::uint8_t kLoopbackBits = 0xC0;
constexpr std::uint8_t kMacLoopback = 0x40;
constexpr std::uint8_t kPhyLoopback = 0xC0;
constexpr std::uint32_t kDuplexByte = 19;
constexpr std::uint8_t kForcedFullDuplex = 0x40;

void SetLoopbackBits(std::uint8_t* map, std::uint8_t bits) {
  map[kLoopbackByte] = static_cast<std::uint8_t>((map[kLoopbackByte] & ~kLoopbackBits) | bits);
}

HWL_STATUS ExternalLoopback(HwlAdapter* adapter) {
  HwlDebugPrint(kLoopbackTrace, "_HwlFe100SetLoopbackMode: LOOPBACK_MODE_EXTERNAL_10_100\n");
  const bool alternate = Fe100HasAlternatePhy(adapter);
  const std::uint16_t control = Fe100ReadPhy(adapter, FE100_PHY_CONTROL);
  if (alternate) {
    // The forced value written here stays in register 0.
    (void)_HwlFe100SetForcedSpeedDuplex(adapter, &adapter->LinkSettings);  // the wait for link tells the outcome
  } else {
    Fe100WritePhy(adapter, FE100_PHY_CONTROL, static_cast<std::uint16_t>((control & ~0x4000u) | 0x9200u));
  }
  HwlDelayMilliseconds(500);
  if (!alternate) (void)_HwlFe100WaitForAutoNeg(adapter);  // the wait for link below decides
  return _HwlFe100WaitForLink(adapter);
}

}  // namespace

HWL_STATUS _HwlFe100SetLoopbackMode(HwlAdapter* adapter, std::uint32_t mode) {
  std::uint32_t level = ~0u;
  (void)HwlPushDebugMaskIf(kLinkSetupTrigger, kLinkSetupExtra, &level, 1);  // a full stack only loses traces
  Fe100Context* context = Fe100Ctx(adapter);
  std::uint8_t* map = context->map;
  context->loopback_mode = mode;
  HWL_STATUS status = HWL_SUCCESS;
  switch (mode) {
    case FE100_LOOPBACK_NONE:
      HwlDebugPrint(kLoopbackTrace, "_HwlFe100SetLoopbackMode: NONE\n");
      Fe100WritePhy(adapter, FE100_PHY_CONTROL, Fe100ReadPhy(adapter, FE100_PHY_CONTROL) & ~0x4000u);
      SetLoopbackBits(map, 0);
      map[kDuplexByte] &= static_cast<std::uint8_t>(~kForcedFullDuplex);
      break;
    case FE100_LOOPBACK_MAC:
      HwlDebugPrint(kLoopbackTrace, "_HwlFe100SetLoopbackMode: MAC in config byte map\n");
      SetLoopbackBits(map, kMacLoopback);
      break;
    case FE100_LOOPBACK_PHY:
      HwlDebugPrint(kLoopbackTrace, "_HwlFe100SetLoopbackMode: PHY\n");
      Fe100WritePhy(adapter, FE100_PHY_CONTROL, 0x4000);
      SetLoopbackBits(map, kPhyLoopback);
      map[kDuplexByte] |= kForcedFullDuplex;
      break;
    case FE100_LOOPBACK_EXTERNAL:
      status = ExternalLoopback(adapter);
      break;
    default:
      break;  // recorded only
  }
  (void)HwlPopDebugMaskIf(kLinkSetupTrigger, level);
  return status;
}
