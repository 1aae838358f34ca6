// The gigabit module's unit switches, receive filters (promiscuous modes,
// bad frames, VLAN table, receive addresses, virtualization pools), the
// offload feature switch and the two-queue DCB layout.
#include <cstdint>

#include "gbe1_txrx_filters.h"
#include "gbe1_context.h"
#include "gbe1_i_offloads.h"
#include "gbe1_i_rx_filters.h"
#include "gbe1_i_time_sync.h"
#include "gbe1_register_access.h"
#include "gbe1_txrx.h"
#include "gbe1_txrx_queues.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_device_ids.h"
#include "lan1g_mac_generic.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kDeviceControl = 0x00000;
constexpr std::uint32_t kVlanMode = 0x40000000;  // device control bit 30
constexpr std::uint32_t kExtendedControl = 0x00018;
constexpr std::uint32_t kDcbBit = 0x20000000;

constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kStoreBadFrames = 0x4;
constexpr std::uint32_t kUnicastPromiscuous = 0x8;
constexpr std::uint32_t kMulticastPromiscuous = 0x10;
constexpr std::uint32_t kAcceptBroadcast = 0x8000;
constexpr std::uint32_t kReceiveBits = 0x801E;  // enable, bad frames, both promiscuous, broadcast
constexpr std::uint32_t kPromiscuousBits = kUnicastPromiscuous | kMulticastPromiscuous | kAcceptBroadcast;
constexpr std::uint32_t kVlanFilterEnable = 0x40000;
constexpr std::uint32_t kVlanFilterClear = 0x80000;  // cleared with VLAN filtering

constexpr std::uint32_t kTransmitControl = 0x00400;
constexpr std::uint32_t kTransmitEnable = 0x2;
constexpr std::uint32_t kTransmitFeatureBit = 0x8;  // feature 0x2000

constexpr std::uint32_t kReceiveChecksum = 0x05000;
constexpr std::uint32_t kQueueMode = 0x05818;
constexpr std::uint32_t kPoolModeOn = 0x3;  // bits 0-1 both set: pools on
constexpr std::uint32_t kQueueModeSecond = 0x0581C;
constexpr std::uint32_t kPoolRegister = 0x05800;
constexpr std::uint32_t kTxPacketBufferSize = 0x03404;
constexpr std::uint32_t kRxPacketBufferSize = 0x02404;
constexpr std::uint32_t kReceiveQuirkRegister = 0x02814;
constexpr std::uint32_t kReceiveQuirkBit = 0x1000;

constexpr std::uint32_t kVlanTable = 0x05600;
constexpr std::uint32_t kVlanTableWords = 128;

constexpr std::uint32_t kAddressValid = 0x80000000;
constexpr std::uint32_t kPoolShift = 18;
constexpr std::uint32_t kPoolField = 0xFFu << kPoolShift;  // bits 18-25
constexpr std::uint32_t kClearedAddresses = 15;             // entries the receive switch invalidates

constexpr HWL_DEBUG_MASK kVmdqTrace = 0x200;
constexpr HWL_DEBUG_MASK kDcbTrace = 0x18;
constexpr HWL_DEBUG_MASK kChecksumTrace = 0x200;

// The low word of receive-address entry i; its high word follows at + 4.
constexpr std::uint32_t ReceiveAddressLow(std::uint32_t i) { return i < 16 ? 0x5400 + 8 * i : 0x54E0 + 8 * (i - 16); }
constexpr std::uint32_t ReceiveAddressHigh(std::uint32_t i) { return ReceiveAddressLow(i) + 4; }

// Read-modify-write; a register that cannot be read is left alone rather
// than overwritten with a guess.
void ChangeBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t clear, std::uint32_t set) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return;
  WriteMac(adapter, offset, (value & ~clear) | set);
}
void SwitchBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits, bool on) {
  ChangeBits(adapter, offset, on ? 0 : bits, on ? bits : 0);
}

// Receive queue 0's record, or null until its ring is set up: before that
// the record names no tail register (offset 0 is device control).
Gbe1RxQueue* FirstReceiveQueue(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context->rx_queues == nullptr || context->rx_queue_count == 0) return nullptr;
  Gbe1RxQueue* queue = &context->rx_queues[0];
  return queue->tail_register != 0 ? queue : nullptr;
}

// ---- the feature switch -------------------------------------------------------------
enum class FeatureAction : std::uint8_t {
  kNone,           // acted on elsewhere (the descriptor builders)
  kTransmitBit3,   // transmit control bit 3 on enable only
  kChecksumBit,    // receive checksum control `bit` set or cleared
  kChecksumTrace,  // the same, traced
  kUnavailable,    // its set-up is not part of this module yet
  kWiresafe,       // the link-security set-up
  kIpsec,          // the IPsec set-up, refused beside link security
  kBcn,            // congestion-notification set-up
  kRss,            // receive-side scaling set-up
  kTupleFilters,   // five-tuple filter set-up
  kTimeSync,       // time stamping on or off
};

struct FeatureRow {
  std::uint32_t features;  // any of these bits
  FeatureAction action;
  std::uint32_t bit;
};

// In the order the actions run.
constexpr FeatureRow kFeatureRows[] = {
    {.features = 0x2000, .action = FeatureAction::kTransmitBit3, .bit = kTransmitFeatureBit},
    {.features = 0x1 | 0x4 | 0x8, .action = FeatureAction::kNone, .bit = 0},
    {.features = 0x40 | 0x80, .action = FeatureAction::kChecksumBit, .bit = 0x200},
    {.features = 0x10, .action = FeatureAction::kChecksumBit, .bit = 0x100},
    {.features = 0x20, .action = FeatureAction::kChecksumBit, .bit = 0x400},
    {.features = 0x400000, .action = FeatureAction::kChecksumTrace, .bit = 0x800},
    {.features = 0x4000, .action = FeatureAction::kWiresafe, .bit = 0},          // link security
    {.features = 0x8000, .action = FeatureAction::kIpsec, .bit = 0},             // IPsec
    {.features = 0x10000, .action = FeatureAction::kTimeSync, .bit = 0},         // time synchronisation
    {.features = 0x80000, .action = FeatureAction::kBcn, .bit = 0},              // congestion notification
    {.features = 0x1000000, .action = FeatureAction::kRss, .bit = 0},            // receive-side scaling
    {.features = 0x40000 | 0x4000000, .action = FeatureAction::kTupleFilters, .bit = 0},  // tuple filters
};

constexpr std::uint32_t kLinkSecurityFeature = 0x4000;

// One pass of the table over `changed`. A failed action's status is kept
// over later successes, so that a feature left unset is never reported as
// set.
HWL_STATUS RunFeatureActions(HwlAdapter* adapter, std::uint32_t changed, std::uint32_t requested, bool enable,
                             HWL_STATUS result) {
  for (const FeatureRow& row : kFeatureRows) {
    if ((changed & row.features) == 0) continue;
    HWL_STATUS status = HWL_SUCCESS;
    switch (row.action) {
      case FeatureAction::kNone:
        continue;
      case FeatureAction::kTransmitBit3:
        if (!enable) continue;
        SwitchBits(adapter, kTransmitControl, row.bit, true);
        break;
      case FeatureAction::kChecksumTrace:
        // Both ways the trace reads "enabled"; callers match it as it stands.
        HwlDebugPrint(kChecksumTrace, "Checksum offload mode enabled\n");
        SwitchBits(adapter, kReceiveChecksum, row.bit, enable);
        break;
      case FeatureAction::kChecksumBit:
        SwitchBits(adapter, kReceiveChecksum, row.bit, enable);
        break;
      case FeatureAction::kWiresafe:
        status = _HwlGbe1SetupWiresafe(adapter, 0, enable ? 1 : 0);
        break;
      case FeatureAction::kTimeSync:
        status = _HwlGbe1SetupTimeSync(adapter, 0, enable ? 1 : 0);
        break;
      case FeatureAction::kIpsec:
        // The two engines exclude each other.
        if (enable && (requested & kLinkSecurityFeature) != 0) {
          status = HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
          break;
        }
        status = _HwlGbe1SetupIpsec(adapter, 0, enable ? 1 : 0);
        break;
      case FeatureAction::kUnavailable:
        status = HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
        break;
      case FeatureAction::kBcn:
        status = _HwlGbe1SetupBcnFeature(adapter, static_cast<std::uint8_t>(enable));
        break;
      case FeatureAction::kRss:
        status = _HwlGbe1SetupRss(adapter, static_cast<std::uint8_t>(enable));
        break;
      case FeatureAction::kTupleFilters:
        status = _HwlGbe1SetupTupleFilters(adapter, static_cast<std::uint8_t>(enable));
        break;
    }
    if (status != HWL_SUCCESS || result == HWL_SUCCESS) result = status;
  }
  return result;
}

}  // namespace

HWL_STATUS HwlGbe1SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (enable == 0) {
    SwitchBits(adapter, kTransmitControl, kTransmitEnable, false);
    return HWL_SUCCESS;
  }
  SwitchBits(adapter, kTransmitControl, kTransmitEnable, true);
  // Selecting the current queue again enables it; the unit is on either way.
  (void)HwlGbe1SetCurrentTxQueue(adapter, Gbe1Context(adapter)->current_tx_queue);  // the unit is on either way
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = Gbe1MacCode(adapter);
  std::uint32_t control = 0;
  const bool control_read = HwlReadMacRegister32(adapter, kReceiveControl, &control) == HWL_SUCCESS;
  if (enable != 0) {
    control |= kReceiveBits;
    std::uint32_t mode = 0;
    if (Gbe1IsCalbrinOrLater(code) && HwlReadMacRegister32(adapter, kQueueMode, &mode) == HWL_SUCCESS &&
        (mode & kPoolModeOn) == kPoolModeOn) {
      HwlDebugPrint(kVmdqTrace,
                    "VMDq is set. Disabling promiscuious modes unicast, multicast, and broadcast in RCTL register\n");
      control &= ~kPromiscuousBits;
    }
    if (control_read) WriteMac(adapter, kReceiveControl, control);
    Gbe1RxQueue* queue = FirstReceiveQueue(adapter);
    if (code == GBE1_CODE_TREVANT && Gbe1Hw(adapter)->mac.fpga_platform) {
      HwlDelayMilliseconds(500);
      if (queue != nullptr && queue->descriptor_count != 0) {
        WriteMac(adapter, queue->tail_register, queue->descriptor_count - 1);
      }
    }
    SwitchBits(adapter, ReceiveAddressHigh(0), kAddressValid, true);
    if (Gbe1Generation(code) >= 3 && queue != nullptr) {
      std::uint32_t tail = 0;
      if (HwlReadMacRegister32(adapter, queue->tail_register, &tail) == HWL_SUCCESS) {
        WriteMac(adapter, queue->tail_register, tail);
      }
    }
  } else {
    if (control_read) WriteMac(adapter, kReceiveControl, control & ~kReceiveBits);
    for (std::uint32_t entry = 0; entry < kClearedAddresses; ++entry) {
      SwitchBits(adapter, ReceiveAddressHigh(entry), kAddressValid, false);
    }
    WriteMac(adapter, kPoolRegister, 0);
  }
  if (adapter->DeviceId == LAN1G_DEV_ID_PELLAM_RX_BIT12) {
    SwitchBits(adapter, kReceiveQuirkRegister, kReceiveQuirkBit, false);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetEnabledFeatures(HwlAdapter* adapter, std::uint32_t features) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Gbe1Generation(Gbe1MacCode(adapter)) == 1) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  const std::uint32_t current = adapter->EnabledFeatures;
  const std::uint32_t enabled = features & ~current;
  const std::uint32_t disabled = current & ~features;
  HWL_STATUS result = HWL_SUCCESS;
  // Any changed bit counts, bit 31 included.
  if (enabled != 0) result = RunFeatureActions(adapter, enabled, features, true, result);
  if (disabled != 0) result = RunFeatureActions(adapter, disabled, features, false, result);
  return result;
}

HWL_STATUS HwlGbe1SetPromiscuousModes(HwlAdapter* adapter, std::uint32_t modes) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t set = 0;
  if ((modes & 0x4) != 0) set |= kAcceptBroadcast;
  if ((modes & 0x2) != 0) set |= kMulticastPromiscuous;
  if ((modes & 0x1) != 0) set |= kUnicastPromiscuous;
  ChangeBits(adapter, kReceiveControl, kPromiscuousBits, set);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetStoreBadPackets(HwlAdapter* adapter, std::uint8_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  SwitchBits(adapter, kReceiveControl, kStoreBadFrames, enable != 0);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetVlanFiltering(HwlAdapter* adapter, std::uint8_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const bool on = enable != 0;
  SwitchBits(adapter, kDeviceControl, kVlanMode, on);
  if (Gbe1IsChipset(Gbe1MacCode(adapter))) return HWL_SUCCESS;
  ChangeBits(adapter, kReceiveControl, on ? kVlanFilterClear : kVlanFilterEnable, on ? kVlanFilterEnable : 0);
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (!on) {
    lan1g_clear_vfta(hw);
    return HWL_SUCCESS;
  }
  for (std::uint32_t word = 0; word < kVlanTableWords; ++word) lan1g_write_vfta_generic(hw, word, 0xFFFFFFFF);
  // A known pattern at both ends of the table.
  lan1g_write_vfta_generic(hw, 1, 0);
  lan1g_write_vfta_generic(hw, kVlanTableWords - 1, 0xAAAAAAAA);
  return HWL_SUCCESS;
}

bool HwlGbe1GetVlanFilter(HwlAdapter* adapter, std::uint32_t vlan) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return false;
  if (Gbe1IsChipset(Gbe1MacCode(adapter))) return true;
  const std::uint32_t word = (vlan >> 5) & (kVlanTableWords - 1);
  // The register access translates the table for the oldest MAC.
  const std::uint32_t value = HwlReadRegister32(adapter, kVlanTable + 4 * word);
  return ((value >> (vlan & 31)) & 1) != 0;
}

HWL_STATUS HwlGbe1SetReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address, std::uint32_t index) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return 1;
  // An entry the MAC does not have would land on another register.
  if (index >= HwlGetReceiveAddressCount(adapter)) return 1;
  std::uint8_t copy[6];
  for (std::uint32_t i = 0; i < 6; ++i) copy[i] = address[i];
  lan1g_rar_set(Gbe1Hw(adapter), copy, index);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetReceiveAddress(HwlAdapter* adapter, std::uint32_t index, std::uint8_t* address,
                                    std::uint64_t* pool, std::uint8_t* valid) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr || index >= HwlGetReceiveAddressCount(adapter)) return 1;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  HWL_STATUS status = HwlReadMacRegister32(adapter, ReceiveAddressLow(index), &low);
  if (status != HWL_SUCCESS) return status;
  status = HwlReadMacRegister32(adapter, ReceiveAddressHigh(index), &high);
  if (status != HWL_SUCCESS) return status;
  for (std::uint32_t i = 0; i < 4; ++i) address[i] = static_cast<std::uint8_t>(low >> (8 * i));
  address[4] = static_cast<std::uint8_t>(high);
  address[5] = static_cast<std::uint8_t>(high >> 8);
  if (pool != nullptr) {
    const std::uint32_t field = (high & kPoolField) >> kPoolShift;
    if (Gbe1IsCalbrinOrLater(Gbe1MacCode(adapter))) {
      // One bit per pool: the highest pool the entry belongs to.
      std::uint32_t highest = 0;
      for (std::uint32_t bit = 0; bit < 8; ++bit) {
        if ((field >> bit & 1) != 0) highest = bit;
      }
      *pool = highest;
    } else {
      *pool = field;
    }
  }
  if (valid != nullptr) *valid = (high & kAddressValid) != 0 ? 1 : 0;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetVirtualizationMode(HwlAdapter* adapter, std::uint32_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t mode_bits = code == GBE1_CODE_TOLLANDLAN ? 0x3 : 0x7;
  std::uint32_t mode = 0;
  if (HwlReadMacRegister32(adapter, kQueueMode, &mode) != HWL_SUCCESS) return HWL_SUCCESS;
  if (enable == 0) {
    // The addresses keep their pools: entries are the caller's to clear.
    WriteMac(adapter, kQueueMode, mode & ~mode_bits);
    return HWL_SUCCESS;
  }
  mode &= ~mode_bits;
  if (code == GBE1_CODE_TOLLANDLAN) {
    mode |= 0x2;
  } else {
    mode |= 0x3;
    WriteMac(adapter, kQueueModeSecond, 0);
  }
  WriteMac(adapter, kQueueMode, mode);
  std::uint32_t pools = 1;
  (void)HwlGbe1GetQueueLayout(adapter, &pools, nullptr, nullptr);  // always 0
  const std::uint32_t count = HwlGetReceiveAddressCount(adapter);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t pool = i % pools;
    std::uint32_t high = 0;
    if (HwlReadMacRegister32(adapter, ReceiveAddressHigh(i), &high) != HWL_SUCCESS) continue;
    // The pool field is replaced, not added to, so an entry is in one pool.
    if (code == GBE1_CODE_PELLAM || code == GBE1_CODE_TOLLANDLAN) {
      high = (high & ~kPoolField) | pool << kPoolShift | kAddressValid;
    } else if (code > GBE1_CODE_PELLAM) {
      high = (high & ~kPoolField) | 1u << (pool + kPoolShift) | kAddressValid;
    }
    WriteMac(adapter, ReceiveAddressHigh(i), high);
  }
  return HWL_SUCCESS;
}

std::uint32_t HwlGbe1GetQueueLayout(HwlAdapter* adapter, std::uint32_t* pools, std::uint32_t* second,
                                    std::uint8_t* flag) {
  struct Layout {
    std::uint32_t pools;
    std::uint32_t second;
    std::uint8_t flag;
  };
  Layout layout{.pools = 1, .second = 1, .flag = 1};
  switch (Gbe1MacCode(adapter)) {
    case GBE1_CODE_TOLLANDLAN: layout = {.pools = 2, .second = 2, .flag = 0}; break;
    case GBE1_CODE_PELLAM: layout = {.pools = 4, .second = 1, .flag = 1}; break;
    case GBE1_CODE_CALBRIN: layout = {.pools = 8, .second = 2, .flag = 0}; break;
    case GBE1_CODE_TREVANT:
    case GBE1_CODE_TAMSIN:
    case GBE1_CODE_WEXLEY: layout = {.pools = 8, .second = 1, .flag = 1}; break;
    default: break;
  }
  if (pools != nullptr) *pools = layout.pools;
  if (second != nullptr) *second = layout.second;
  if (flag != nullptr) *flag = layout.flag;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetDcbMode(HwlAdapter* adapter, std::uint8_t enable, std::uint32_t count_word) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // In the 32-bit build the slot's word is the count's address.
  auto* count = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(count_word));
  if (count == nullptr) return 1;
  *count = 2;
  if (enable == 0 || Gbe1MacCode(adapter) != GBE1_CODE_CALBRIN) {
    (void)HwlFreeReceiveResources(adapter);  // nothing to free is no failure here
    (void)HwlSetCurrentTxQueue(adapter, 0);  // a ring it cannot have shows at the next start
    (void)HwlSetCurrentRxQueue(adapter, 0);  // a ring it cannot have shows at the next start
    return HWL_SUCCESS;
  }
  HwlDebugPrint(kDcbTrace, "Setting TX FIFO size to 2 buffers of 20K\n");
  WriteMac(adapter, kTxPacketBufferSize, 0x00140014);
  HwlDebugPrint(kDcbTrace, "Setting RX FIFO size to 2 buffers of 32K\n");
  WriteMac(adapter, kRxPacketBufferSize, 0x00200020);
  SwitchBits(adapter, kExtendedControl, kDcbBit, true);
  SwitchBits(adapter, kQueueMode, 0x1, true);
  (void)HwlSetTxDescriptorType(adapter, 1);  // the selections below answer for the layout
  (void)HwlSetRxDescriptorType(adapter, 1);  // the selections below answer for the layout
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t i = 0; i < 2; ++i) {
    (void)HwlSetCurrentTxQueue(adapter, 8 * i);  // the receive selection's answer is the one returned
    status = HwlSetCurrentRxQueue(adapter, 8 * i);
  }
  return status;
}
