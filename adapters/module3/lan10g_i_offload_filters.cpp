// The 10-gigabit module's offload filters: five-tuple, flow director, BCN,
// FCoE and manageability filters, double VLAN and the wake-up registers.
#include "lan10g_i_offload_filters.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "hwl_features.h"
#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_velnik_fdir.h"

namespace {

constexpr std::uint32_t kKindEtherType = 0;
constexpr std::uint32_t kKindTuple = 1;
constexpr std::uint32_t kKindFlowDirector = 2;
constexpr std::uint32_t kEtherTypeFilters = 8;
constexpr std::uint32_t kTupleFilters = 128;
constexpr std::uint32_t kFlowDirectorFilters = 8191;

// Five-tuple filter i's registers are 4i past each base.
constexpr std::uint32_t kTupleSource = 0xE000;
constexpr std::uint32_t kTupleDestination = 0xE200;
constexpr std::uint32_t kTuplePorts = 0xE400;
constexpr std::uint32_t kTupleControl = 0xE600;
constexpr std::uint32_t kTupleQueue = 0xE800;
constexpr std::uint32_t kTupleQueueShift = 21;
constexpr std::uint32_t kTupleQueueField = 0x7Fu << kTupleQueueShift;  // bits 21-27
constexpr std::uint32_t kTupleMaskShift = 25;
constexpr std::uint32_t kTupleEnabled = 1u << 30;
constexpr std::uint32_t kTuplePool = 1u << 31;

// The module's view of a five-tuple table entry; the library keeps the
// table as 20-byte entries of its own shape.
struct TupleFilter {
  std::uint32_t source;
  std::uint32_t destination;
  std::uint16_t port_a;
  std::uint16_t port_b;
  std::uint8_t protocol;  // bits 0-1
  std::uint8_t queue;     // bits 0-6
  std::uint8_t mask;      // bits 0-4
  std::uint8_t priority;  // bits 0-2
  std::uint8_t pool;
  std::uint8_t remove;  // 1: clear this filter
  std::uint8_t reserved[2];
};
static_assert(sizeof(TupleFilter) == sizeof(HwlTupleFilter));
// The configuration's bytes, counting its table pointer.
constexpr std::size_t kTupleClearAllByte = 6;

// The module's view of a flow-director table entry.
struct FlowFilter {
  std::uint8_t reserved1[16];
  std::uint32_t second_address;  // into the input's second address
  std::uint8_t reserved2[12];
  std::uint32_t first_address;  // into the input's first address
  std::uint16_t port_a;
  std::uint16_t port_b;
  std::uint16_t flex_bytes;
  std::uint8_t reserved3;
  std::uint8_t kind;  // 0, 1 or 2
  std::uint8_t queue;
  std::uint8_t reserved4;
  std::uint8_t action;  // 0 add, 1 remove
  std::uint8_t reserved5;
};
static_assert(sizeof(FlowFilter) == sizeof(HwlFlowDirectorFilter));
static_assert(offsetof(FlowFilter, second_address) == 16 && offsetof(FlowFilter, first_address) == 32 &&
              offsetof(FlowFilter, flex_bytes) == 40 && offsetof(FlowFilter, kind) == 43 &&
              offsetof(FlowFilter, queue) == 44 && offsetof(FlowFilter, action) == 46);
constexpr std::size_t kFlowPerfectByte = 4;
constexpr std::size_t kFlowReinitialiseByte = 7;
constexpr std::uint8_t kFlowActionAdd = 0;
constexpr std::uint8_t kFlowActionRemove = 1;
// The input's flow type for each filter kind.
constexpr std::uint8_t kFlowTypes[] = {2, 1, 3};
constexpr std::uint32_t kFlowAllocation = 3;
// A perfect filter's mask has this flow type for every kind above.
constexpr std::uint8_t kFlowMaskType = 7;

constexpr std::uint32_t kEtherTypeFilter = 0x5128;  // + 4f
constexpr std::uint32_t kEtherTypeQueue = 0xEC00;   // + 4f
constexpr std::uint32_t kEtherTypeQueueField = 0x7Fu << 16;
constexpr std::uint32_t kEtherTypeQueueEnable = 1u << 31;
constexpr std::uint32_t kBcnEtherTypeRegister = 0x8B00;
constexpr std::uint32_t kBcnControl = 0x4A90;
constexpr std::uint32_t kBcnControlBits = 0x800000FF;  // bits 0-7 and 31
constexpr std::uint32_t kBcnControlOn = 0xFF;
constexpr std::uint16_t kBcnEtherType = 0x8886;
constexpr std::uint32_t kBcnFilter = 0x90008886;
constexpr std::uint32_t kOtherFilter = 0x80008886;

constexpr std::uint32_t kFcoeControl = 0xED00;
constexpr std::uint32_t kFcoeRedirection = 0xED10;  // + 4i
constexpr std::uint32_t kFcoeRedirections = 8;
constexpr std::uint32_t kFcoeEtherTypeFilter = 0x5130;
constexpr std::uint32_t kFcoeFilterOn = 0x88008906;
constexpr std::uint32_t kFcoeFilterKeep = 0x77FF76F9;
constexpr std::uint32_t kFcoeQueue = 0xEC08;
constexpr std::uint32_t kFcoeQueueCleared = (1u << 26) | (1u << 31);
constexpr std::uint32_t kFcoeLegacy = 3;

constexpr std::uint32_t kManageabilityOff = 0x7FFFFFFF;
constexpr std::uint32_t kBit28 = 0x10000000;
constexpr std::uint32_t kBit29 = 0x20000000;
constexpr std::uint32_t kBit30 = 0x40000000;

// Where each manageability filter lives; its feature bit picks it.
struct ManageabilityFilter {
  std::uint32_t bit;  // the bit's number
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t positions[3];
  std::uint32_t position_count;
};
constexpr ManageabilityFilter kManageabilityFilters[] = {
    {.bit = 28, .first = 0x5B80, .second = 0x5B84, .positions = {18}, .position_count = 1},
    {.bit = 29, .first = 0x5B88, .second = 0x5B8C, .positions = {19}, .position_count = 1},
    {.bit = 30, .first = 0x5B00, .second = 0x5B04, .positions = {18, 16, 17}, .position_count = 3},
};

constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kDoubleVlanExtended = 1u << 26;
constexpr std::uint32_t kDmaTransmitControl = 0x4A80;
constexpr std::uint32_t kDoubleVlanDma = 1u << 3;

constexpr std::uint32_t kWakeUpControl = 0x5808;
constexpr std::uint32_t kWakeUpStatus = 0x5810;

bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan10gContext(adapter) != nullptr;
}

bool IsLater(HwlAdapter* adapter) { return Lan10gIsVelnikOrLater(adapter->MacType); }

void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // register writes are not checked
}
void Change(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t cleared, std::uint32_t set) {
  Write(adapter, offset, (HwlReadRegister32(adapter, offset) & ~cleared) | set);
}

std::uint32_t Swap32(std::uint32_t value) { return __builtin_bswap32(value); }
std::uint16_t Swap16(std::uint16_t value) { return __builtin_bswap16(value); }

// ---- five-tuple ----------------------------------------------------------------------------------
void ClearTupleFilter(HwlAdapter* adapter, std::uint32_t i) {
  Change(adapter, kTupleQueue + 4 * i, kTupleQueueField, 0);
  Write(adapter, kTupleControl + 4 * i, 0);
  Write(adapter, kTupleSource + 4 * i, 0);
  Write(adapter, kTupleDestination + 4 * i, 0);
  Write(adapter, kTuplePorts + 4 * i, 0);
}

// Each field keeps to its bits: a stray bit of an untrusted record must not
// reach its neighbour.
void ProgramTupleFilter(HwlAdapter* adapter, std::uint32_t i, const TupleFilter& filter) {
  Write(adapter, kTupleSource + 4 * i, Swap32(filter.source));
  Write(adapter, kTupleDestination + 4 * i, Swap32(filter.destination));
  Write(adapter, kTuplePorts + 4 * i, std::uint32_t{Swap16(filter.port_b)} << 16 | Swap16(filter.port_a));
  std::uint32_t control = (filter.protocol & 0x3u) | (filter.priority & 0x7u) << 2 |
                          (filter.mask & 0x1Fu) << kTupleMaskShift | kTupleEnabled;
  if (filter.pool == 1) control |= kTuplePool;
  Write(adapter, kTupleControl + 4 * i, control);
  Change(adapter, kTupleQueue + 4 * i, kTupleQueueField, (filter.queue & 0x7Fu) << kTupleQueueShift);
}

// The walk is bounded by the registers as well as by the library's count.
std::uint32_t TupleCount(HwlAdapter* adapter) {
  const std::uint32_t count = HwlGetFilterCount(adapter, kKindTuple);
  return count < kTupleFilters ? count : kTupleFilters;
}

// ---- flow director ---------------------------------------------------------------------------------
std::uint32_t WordOf(const lan10g_fdir_input& input, std::uint32_t n) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(&input) + 4 * n, sizeof(word));
  return word;
}

std::uint32_t CommonWord(const lan10g_fdir_input& input) {
  std::uint32_t common = 0;
  for (std::uint32_t n = 1; n < LAN10G_FDIR_INPUT_WORDS; ++n) common ^= WordOf(input, n);
  return common;
}

lan10g_fdir_input InputOf(const FlowFilter& filter) {
  lan10g_fdir_input input{};
  input.flow_type = kFlowTypes[filter.kind];
  input.ip_b[0] = Swap32(filter.second_address);
  input.ip_a[0] = Swap32(filter.first_address);
  input.port_a = Swap16(filter.port_a);
  input.port_b = Swap16(filter.port_b);
  input.flex_bytes = Swap16(filter.flex_bytes);
  return input;
}

// Every field is compared but the pool, flow-type and VLAN word and the hash.
lan10g_fdir_input FullMask() {
  lan10g_fdir_input mask;
  std::memset(&mask, 0xFF, sizeof(mask));
  mask.vm_pool = 0;
  mask.flow_type = 0;
  mask.vlan_id = 0;
  mask.bucket_hash = 0;
  return mask;
}

// The add set the mask's flow type before it hashed; the removal hashes
// with the same mask, or it would name another entry.
void RemoveFlow(HwlAdapter* adapter, bool perfect, lan10g_fdir_input input, lan10g_fdir_input mask,
                std::uint32_t i) {
  std::uint32_t hash = 0;
  if (perfect) {
    mask.flow_type = kFlowMaskType;
    lan10g_fdir_compute_perfect_bucket_hash_velnik(&input, &mask);
    hash = i << 16 | input.bucket_hash;
  } else {
    hash = lan10g_fdir_compute_signature_hash_velnik(WordOf(input, 0), CommonWord(input));
  }
  Write(adapter, LAN10G_FDIRHASH, hash);
  Write(adapter, LAN10G_FDIRCMD, LAN10G_FDIRCMD_REMOVE);
}

void ProgramFlows(HwlAdapter* adapter, lan10g_hw* hw, const HwlFlowDirectorConfiguration& configuration) {
  const bool perfect = configuration.Settings[kFlowPerfectByte - 4] == 1;
  lan10g_fdir_input mask = FullMask();
  if (configuration.Settings[kFlowReinitialiseByte - 4] == 1) {
    (void)lan10g_reinit_fdir_tables_velnik(hw);  // a table that does not come back is traced by the shared code
  }
  (void)(perfect ? lan10g_init_fdir_perfect_velnik(hw, kFlowAllocation)
                 : lan10g_init_fdir_signature_velnik(hw, kFlowAllocation));  // both always succeed
  const std::uint32_t count = HwlGetFilterCount(adapter, kKindFlowDirector);
  const std::uint32_t walk = count < kFlowDirectorFilters ? count : kFlowDirectorFilters;
  for (std::uint32_t i = 0; i < walk; ++i) {
    FlowFilter filter{};
    std::memcpy(&filter, &configuration.FilterTable[i], sizeof(filter));
    if (filter.kind >= sizeof(kFlowTypes)) continue;  // no flow type to match on
    lan10g_fdir_input input = InputOf(filter);
    if (filter.action == kFlowActionAdd && filter.second_address != 0) {
      // The shared code's refusals of a filter are not the set-up's failure.
      if (perfect) {
        (void)lan10g_fdir_add_perfect_filter_velnik(hw, &input, &mask, i, filter.queue);
      } else {
        (void)lan10g_fdir_add_signature_filter_velnik(hw, WordOf(input, 0), CommonWord(input), filter.queue);
      }
    } else if (filter.action == kFlowActionRemove) {
      RemoveFlow(adapter, perfect, input, mask, i);
    }
  }
}

}  // namespace

std::uint32_t _HwlLan10gGetFilterCount(HwlAdapter* adapter, std::uint32_t kind) {
  if (!IsValid(adapter) || !IsLater(adapter)) return 0;
  switch (kind) {
    case kKindEtherType:
      return kEtherTypeFilters;
    case kKindTuple:
      return kTupleFilters;
    case kKindFlowDirector:
      return kFlowDirectorFilters;
    default:
      return 0;
  }
}

HWL_STATUS _HwlLan10gSetupTupleFilters(HwlAdapter* adapter, bool enable) {
  HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY, "In function _HwlLan10gSetupTupleFilters\n");
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t count = TupleCount(adapter);
  if (!enable) {
    for (std::uint32_t i = 0; i < count; ++i) ClearTupleFilter(adapter, i);
    return HWL_SUCCESS;
  }
  const HwlTupleFilterConfiguration& configuration = adapter->TupleFilterConfiguration;
  if (configuration.FilterTable == nullptr) return HwlStatus(kHwlInitializationFailed);
  if (configuration.Settings[kTupleClearAllByte - 4] == 1) {
    for (std::uint32_t i = 0; i < count; ++i) ClearTupleFilter(adapter, i);
  }
  // The library's table holds one entry per filter of this count.
  for (std::uint32_t i = 0; i < count; ++i) {
    TupleFilter filter{};
    std::memcpy(&filter, &configuration.FilterTable[i], sizeof(filter));
    if (filter.remove == 1) {
      ClearTupleFilter(adapter, i);
    } else if (filter.source != 0) {
      ProgramTupleFilter(adapter, i, filter);
    }
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetDefaultTupleFilters(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t count = HwlGetFilterCount(adapter, kKindTuple);
  const std::uint32_t entries = count != 0 ? count : 1;  // room for the one described entry
  const std::uint32_t bytes = entries * static_cast<std::uint32_t>(sizeof(HwlTupleFilter));
  auto* table = static_cast<HwlTupleFilter*>(HwlAllocateMemory(bytes, __FILE__, __LINE__));
  if (table == nullptr) return HWL_SUCCESS;  // the defaults are a convenience; enabling asks for a table
  std::memset(table, 0, bytes);
  const TupleFilter first{.source = 20,
                          .destination = 21,
                          .port_a = 20,
                          .port_b = 21,
                          .protocol = 0,
                          .queue = 1,
                          .mask = 0,
                          .priority = 1,
                          .pool = 1,
                          .remove = 1,
                          .reserved = {}};
  std::memcpy(&table[0], &first, sizeof(first));
  HwlTupleFilterConfiguration configuration{};
  configuration.FilterTable = table;
  configuration.Settings[kTupleClearAllByte - 4] = 1;
  (void)HwlSetTupleFilterConfiguration(adapter, &configuration, 1);  // a failed store leaves no defaults
  HwlFreeMemory(table, __FILE__, __LINE__);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetupFlowDirectorFilters(HwlAdapter* adapter, bool enable) {
  HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY, "In function _HwlLan10gSetupFlowDirectorFilters\n");
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // Dorran has no flow director to program or clear.
  if (!IsLater(adapter)) return enable ? HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature) : HWL_SUCCESS;
  lan10g_hw* hw = Lan10gHw(adapter);
  if (!enable) {
    (void)lan10g_reinit_fdir_tables_velnik(hw);  // as above
    return HWL_SUCCESS;
  }
  const HwlFlowDirectorConfiguration& configuration = adapter->FlowDirectorConfiguration;
  if (configuration.FilterTable == nullptr) return HwlStatus(kHwlInitializationFailed);
  ProgramFlows(adapter, hw, configuration);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetupBcn(HwlAdapter* adapter, bool enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!IsLater(adapter)) return enable ? HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature) : HWL_SUCCESS;
  const std::uint32_t control = HwlReadRegister32(adapter, kBcnControl) & ~kBcnControlBits;
  if (!enable) {
    Write(adapter, kBcnControl, control);
    return HWL_SUCCESS;
  }
  Write(adapter, kBcnControl, control | kBcnControlOn);
  Change(adapter, kBcnEtherTypeRegister, 0xFFFF0000, std::uint32_t{kBcnEtherType} << 16);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetupBcnFilter(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t filter,
                                    std::uint16_t ether_type, std::uint32_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!IsLater(adapter)) return HwlStatus(kHwlNotImplemented);
  // Without queues the index folds onto the first one rather than dividing by zero.
  std::uint32_t queues = HwlGetRxQueueCount(adapter);
  if (queues == 0) queues = 1;
  const std::uint32_t f = filter % kEtherTypeFilters;
  const std::uint32_t q = (queue & 0xFF) % queues;
  if (enable == 0) {
    Write(adapter, kBcnEtherTypeRegister, 0);
    Write(adapter, kBcnControl, 0);
    Write(adapter, kEtherTypeFilter + 4 * f, 0);
    return HWL_SUCCESS;
  }
  if (ether_type == kBcnEtherType) {
    // The field takes the EtherType whatever it held before.
    Change(adapter, kBcnEtherTypeRegister, 0xFFFF0000, std::uint32_t{kBcnEtherType} << 16);
    Change(adapter, kBcnControl, kBcnControlBits, kBcnControlOn);
    HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY, "Queue %d and filter %d for BCN\n", static_cast<int>(q),
                  static_cast<int>(f));
    Write(adapter, kEtherTypeFilter + 4 * f, kBcnFilter);
  } else {
    Write(adapter, kEtherTypeFilter + 4 * f, kOtherFilter);
  }
  Change(adapter, kEtherTypeQueue + 4 * f, kEtherTypeQueueField, kEtherTypeQueueEnable | q << 16);
  return HWL_SUCCESS;
}

HWL_STATUS HwlLan10gEnableRxFcoeFiltering(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HWL_INVALID_PARAMETER;
  HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY, "Entering HwlLan10gEnableRxFcoeFiltering\n");
  if (enable == 0) {
    for (std::uint32_t i = 0; i < kFcoeRedirections; ++i) Write(adapter, kFcoeRedirection + 4 * i, 0);
    Write(adapter, kFcoeEtherTypeFilter, HwlReadRegister32(adapter, kFcoeEtherTypeFilter) & kFcoeFilterKeep);
    Change(adapter, kFcoeControl, 0x1, 0);
    return HWL_SUCCESS;
  }
  for (std::uint32_t i = 0; i < kFcoeRedirections; ++i) {
    const HWL_STATUS status = HwlWriteMacRegister32(adapter, kFcoeRedirection + 4 * i, i);
    if (status != HWL_SUCCESS) return status;
  }
  Write(adapter, kFcoeEtherTypeFilter, kFcoeFilterOn);
  Change(adapter, kFcoeQueue, kFcoeQueueCleared, 0);
  return HwlWriteMacRegister32(adapter, kFcoeControl, 1);
}

HWL_STATUS _HwlLan10gTestFcoe(HwlAdapter* adapter, std::uint32_t legacy) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (legacy != 0) {
    HwlDebugPrint(LAN10G_TRACE_MODULE_ENTRY, "Testing FCoE in LEGACY mode.");
    Write(adapter, kFcoeControl, kFcoeLegacy);
  } else {
    Write(adapter, kFcoeControl, 1);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetupManageabilityFilters(HwlAdapter* adapter, std::uint32_t requested, bool enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  for (const ManageabilityFilter& filter : kManageabilityFilters) Write(adapter, filter.second, kManageabilityOff);
  if (!enable) return HWL_SUCCESS;
  // The lowest requested bit picks the one filter.
  if ((requested & kBit28) != 0) {
    const auto r = static_cast<std::uint32_t>(std::rand());
    Write(adapter, kManageabilityFilters[0].first, (r % 30 + 2) << 18);
    Write(adapter, kManageabilityFilters[0].second, 0x80008909);
  } else if ((requested & kBit29) != 0) {
    const auto r = static_cast<std::uint32_t>(std::rand());
    Write(adapter, kManageabilityFilters[1].first, 1);
    Write(adapter, kManageabilityFilters[1].second, 0x80003263 | (r % 15 + 1) << 19);
  } else if ((requested & kBit30) != 0) {
    const auto r = static_cast<std::uint32_t>(std::rand());
    const auto r2 = static_cast<std::uint32_t>(std::rand());
    const auto r3 = static_cast<std::uint32_t>(std::rand());
    Write(adapter, kManageabilityFilters[2].first, (r % 28 + 2) << 18 | (r2 % 2) << 16 | (r3 % 2) << 17);
    Write(adapter, kManageabilityFilters[2].second, 0x80000000);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetManageabilityFilter(HwlAdapter* adapter, std::uint32_t bit, std::uint32_t* first,
                                            std::uint32_t* second, std::uint32_t* first_position,
                                            std::uint32_t* second_position, std::uint32_t* third_position) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  for (const ManageabilityFilter& filter : kManageabilityFilters) {
    if (filter.bit != bit) continue;
    if (first != nullptr) *first = filter.first;
    if (second != nullptr) *second = filter.second;
    std::uint32_t* positions[] = {first_position, second_position, third_position};
    for (std::uint32_t n = 0; n < filter.position_count; ++n) {
      if (positions[n] != nullptr) *positions[n] = filter.positions[n];
    }
    return HWL_SUCCESS;
  }
  return HWL_INVALID_PARAMETER;  // no filter has that bit
}

HWL_STATUS _HwlLan10gSetManageabilityFilter(HwlAdapter* adapter, std::uint32_t first, std::uint32_t second) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const ManageabilityFilter& filter = kManageabilityFilters[2];
  if (HwlReadRegister32(adapter, filter.first) != first) Write(adapter, filter.first, first);
  if (HwlReadRegister32(adapter, filter.second) != second) Write(adapter, filter.second, second);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetDoubleVlan(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t dma = HwlReadRegister32(adapter, kDmaTransmitControl);
  const std::uint32_t extended = HwlReadRegister32(adapter, kExtendedControl);
  const bool on = enable != 0;
  if (((dma & kDoubleVlanDma) != 0) == on && ((extended & kDoubleVlanExtended) != 0) == on) return HWL_SUCCESS;
  Write(adapter, kDmaTransmitControl, on ? dma | kDoubleVlanDma : dma & ~kDoubleVlanDma);
  Write(adapter, kExtendedControl, on ? extended | kDoubleVlanExtended : extended & ~kDoubleVlanExtended);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetWakeUpFilters(HwlAdapter* adapter, std::uint32_t filters) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlWriteMacRegister32(adapter, kWakeUpControl, filters);
}

HWL_STATUS _HwlLan10gClearWakeUpStatus(HwlAdapter* adapter) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlWriteMacRegister32(adapter, kWakeUpStatus, 0xFFFFFFFF);
}

HWL_STATUS _HwlLan10gGetWakeUpStatus(HwlAdapter* adapter, std::uint32_t* status) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (status == nullptr) return HWL_INVALID_PARAMETER;
  return HwlReadMacRegister32(adapter, kWakeUpStatus, status);
}
