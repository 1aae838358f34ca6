// The feature switch: each feature switched on or off runs its step, in a
// fixed order. Some steps set MAC control bits and let the MAC settle, some
// need nothing programmed, the offloads run a set-up of their own.
#include <cstdint>
#include <optional>

#include "hwl_status.h"
#include "lan10g_common.h"
#include "lan10g_i_features.h"
#include "lan10g_i_offload_filters.h"
#include "lan10g_i_rss.h"
#include "lan10g_i_security.h"
#include "lan10g_i_time_sync.h"

namespace {

constexpr std::uint32_t kSettleMs = 100;  // after a MAC control change

constexpr std::uint32_t kFeatureLinkSecurity = 0x4000;
constexpr std::uint32_t kFeatureDcb = 0x100000;
constexpr std::uint32_t kFeatureFcoe = 0x800000;

enum class Action : std::uint8_t {
  kMacControl,    // MAC control |= `bits`, then the settle wait
  kNothing,       // nothing to program: 0
  kFeatureBit17,  // the later MACs' register sequence; nothing runs on dorran
  kLinkSecurity,  // the Wiresafe engine
  kIpsec,         // refused beside link security when switched on
  kTupleFilters,  // on: set up, reset the adapter, set up again
  kBcn,
  kFcoeOrDcb,  // FCoE: MAC control |= `bits` on the later MACs; DCB alone: 0
  kTimeSync,
  kRss,  // the receive-side scaling set-up
  kFlowDirector,
  kManageability,  // the filter the requested mask picks
};

struct Step {
  std::uint32_t features;  // any of these bits
  Action action;
  std::uint32_t bits = 0;
};

// In the order the steps run.
constexpr Step kSwitchOn[] = {
    {.features = 0x2000, .action = Action::kMacControl, .bits = 0x401},
    {.features = 0x1 | 0x4 | 0x8 | 0x200000, .action = Action::kMacControl, .bits = 0x1},
    {.features = 0x10 | 0x20 | 0x40 | 0x80, .action = Action::kNothing},
    {.features = 0x20000, .action = Action::kFeatureBit17},
    {.features = kFeatureLinkSecurity, .action = Action::kLinkSecurity},
    {.features = 0x8000, .action = Action::kIpsec},
    {.features = 0x40000 | 0x4000000, .action = Action::kTupleFilters},
    {.features = 0x80000, .action = Action::kBcn},
    {.features = kFeatureFcoe | kFeatureDcb, .action = Action::kFcoeOrDcb, .bits = 0x1},
    {.features = 0x10000, .action = Action::kTimeSync},
    {.features = 0x1000000, .action = Action::kRss},
    {.features = 0x2000000, .action = Action::kFlowDirector},
    {.features = 0x10000000 | 0x20000000 | 0x40000000, .action = Action::kManageability},
};

// MAC control bits, DCB, FCoE and the feature-bit-17 registers stay as they
// are when their feature goes off.
constexpr Step kSwitchOff[] = {
    {.features = 0x10 | 0x20 | 0x40 | 0x80, .action = Action::kNothing},
    {.features = 0x20000, .action = Action::kNothing},
    {.features = kFeatureLinkSecurity, .action = Action::kLinkSecurity},
    {.features = 0x8000, .action = Action::kIpsec},
    {.features = 0x10000, .action = Action::kTimeSync},
    {.features = 0x40000 | 0x4000000, .action = Action::kTupleFilters},
    {.features = 0x80000, .action = Action::kBcn},
    {.features = 0x1000000, .action = Action::kRss},
    {.features = 0x2000000, .action = Action::kFlowDirector},
    {.features = 0x10000000 | 0x20000000 | 0x40000000, .action = Action::kManageability},
};

struct BitChange {
  std::uint32_t offset;
  std::uint32_t clear;
  std::uint32_t set;
};

// Feature bit 17's registers, in order, after the interrupts go off.
constexpr BitChange kFeatureBit17Changes[] = {
    {.offset = 0x00900, .clear = 0, .set = 0x80},
    {.offset = 0x0102C, .clear = 0, .set = 0x1},
    {.offset = 0x12000, .clear = 0x2, .set = 0x1},
    {.offset = LAN10G_HLREG0, .clear = 0, .set = 0x2},
    {.offset = 0x02100, .clear = 0, .set = 0x2000000},
    {.offset = 0x02F00, .clear = 0x80, .set = 0},
    {.offset = 0x05480, .clear = 0, .set = 0x110},
};

void Change(HwlAdapter* adapter, const BitChange& change) {
  const std::uint32_t value = HwlReadRegister32(adapter, change.offset);
  (void)HwlWriteMacRegister32(adapter, change.offset, (value & ~change.clear) | change.set);  // writes are not checked
}

HWL_STATUS SetMacControl(HwlAdapter* adapter, std::uint32_t bits) {
  Change(adapter, {.offset = LAN10G_HLREG0, .clear = 0, .set = bits});
  HwlDelayMilliseconds(kSettleMs);
  return HWL_SUCCESS;
}

HWL_STATUS NotServed() { return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature); }

// Switching the filters on resets the adapter between two set-ups; the
// first failure is the answer.
HWL_STATUS SetUpTupleFilters(HwlAdapter* adapter, bool on) {
  if (!on) return _HwlLan10gSetupTupleFilters(adapter, false);
  const HWL_STATUS first = _HwlLan10gSetupTupleFilters(adapter, true);
  const HWL_STATUS reset = HwlResetAdapter(adapter);
  const HWL_STATUS second = _HwlLan10gSetupTupleFilters(adapter, true);
  if (first != HWL_SUCCESS) return first;
  return reset != HWL_SUCCESS ? reset : second;
}

// The step's answer, or none when it does not run on this MAC.
std::optional<HWL_STATUS> Run(HwlAdapter* adapter, const Step& step, std::uint32_t changed, std::uint32_t requested,
                              bool on) {
  const bool later = Lan10gIsVelnikOrLater(adapter->MacType);
  switch (step.action) {
    case Action::kMacControl:
      return SetMacControl(adapter, step.bits);
    case Action::kNothing:
      return HWL_SUCCESS;
    case Action::kFeatureBit17:
      if (!later) return std::nullopt;
      // The sequence goes on whatever the interrupts' answer.
      (void)HwlSetInterrupts(adapter, 0);
      for (const BitChange& change : kFeatureBit17Changes) Change(adapter, change);
      return HWL_SUCCESS;
    case Action::kLinkSecurity:
      return _HwlLan10gSetupWiresafe(adapter, false, on);
    case Action::kIpsec:
      // The two engines exclude each other.
      if (on && (requested & kFeatureLinkSecurity) != 0) return HwlStatus(kHwlInitializationFailed);
      return _HwlLan10gSetupIpsec(adapter, false, on);
    case Action::kTupleFilters:
      return SetUpTupleFilters(adapter, on);
    case Action::kBcn:
      return _HwlLan10gSetupBcn(adapter, on);
    case Action::kTimeSync:
      return _HwlLan10gSetupTimeSync(adapter, false, on);
    case Action::kFcoeOrDcb:
      if ((changed & kFeatureFcoe) == 0) return HWL_SUCCESS;  // DCB alone
      if (!later) return std::nullopt;
      return SetMacControl(adapter, step.bits);
    case Action::kRss:
      return _HwlLan10gEnableRss(adapter, on ? 1 : 0);
    case Action::kFlowDirector:
      return _HwlLan10gSetupFlowDirectorFilters(adapter, on);
    case Action::kManageability:
      return _HwlLan10gSetupManageabilityFilters(adapter, requested, on);
  }
  return NotServed();
}

// The result starts as "not supported" and each step that runs replaces
// it, except that a success never replaces a failure: a feature left unset
// must not be recorded as enabled because a later one took.
struct Outcome {
  HWL_STATUS status = NotServed();
  bool failed = false;

  void Take(HWL_STATUS step) {
    if (step != HWL_SUCCESS) {
      status = step;
      failed = true;
    } else if (!failed) {
      status = HWL_SUCCESS;
    }
  }
};

template <std::size_t N>
void RunSteps(HwlAdapter* adapter, const Step (&steps)[N], std::uint32_t changed, std::uint32_t requested, bool on,
              Outcome& outcome) {
  // A mask with bit 31 counts as negative and runs nothing; no generation
  // supports that bit.
  if (static_cast<std::int32_t>(changed) <= 0) return;
  for (const Step& step : steps) {
    if ((changed & step.features) == 0) continue;
    if (const std::optional<HWL_STATUS> status = Run(adapter, step, changed, requested, on)) outcome.Take(*status);
  }
}

}  // namespace

HWL_STATUS _HwlLan10gSetEnabledFeatures(HwlAdapter* adapter, std::uint32_t requested) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || Lan10gContext(adapter) == nullptr) {
    return HwlStatus(kHwlAdapterHandleIsInvalid);
  }
  const std::uint32_t enabled = adapter->EnabledFeatures;
  Outcome outcome;
  RunSteps(adapter, kSwitchOn, requested & ~enabled, requested, true, outcome);
  RunSteps(adapter, kSwitchOff, enabled & ~requested, requested, false, outcome);
  return outcome.status;
}
