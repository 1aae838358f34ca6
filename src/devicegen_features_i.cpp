// The configuration records of an adapter: feature masks and value, link
// security, IPsec and its SA table, five-tuple and flow-director filters
// with their generated test filters, virtualization, transmit offload, time
// sync with its scaled-time arithmetic, and the physical layer.
#include <bitset>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_features.h"
#include "hwl_features_i.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kTimeSyncTrace = 0x100000;

constexpr std::uint32_t kFilterKindTuple = 1;
constexpr std::uint32_t kFilterKindFlowDirector = 2;
// MAC types from here on (every module but the older gigabit generations)
// steer the generated five-tuple filters to queue 0.
constexpr std::uint32_t kSingleQueueMacType = 64;

// The test association of the default IPsec configuration.
constexpr std::uint32_t kTestKeyWord = 0x7A1C5EC0;
constexpr std::uint32_t kTestSalt = 0x5A17C0DE;

inline bool IsHandleValid(const HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

// ---- the library's own tables ------------------------------------------------------------------
// A table the library allocates remembers how many entries it holds, ahead
// of the entries the record points to, so no later count from a module can
// make a copy run past it.
struct TableHeader {
  std::uint32_t entries;
  std::uint32_t reserved;  // keeps the entries 8-byte aligned
};

template <typename Entry>
Entry* AllocateTable(std::uint32_t entries) {
  const std::uint64_t bytes = sizeof(TableHeader) + std::uint64_t{entries} * sizeof(Entry);
  if (bytes > 0xFFFFFFFFu) return nullptr;
  auto* header = static_cast<TableHeader*>(HwlAllocateMemory(static_cast<std::uint32_t>(bytes), __FILE__, __LINE__));
  if (header == nullptr) return nullptr;
  std::memset(header, 0, static_cast<std::size_t>(bytes));
  header->entries = entries;
  return reinterpret_cast<Entry*>(header + 1);
}

template <typename Entry>
std::uint32_t TableEntries(const Entry* table) {
  return table == nullptr ? 0 : (reinterpret_cast<const TableHeader*>(table) - 1)->entries;
}

template <typename Entry>
void FreeTable(Entry*& table) {
  if (table != nullptr) HwlFreeMemory(reinterpret_cast<TableHeader*>(table) - 1, __FILE__, __LINE__);
  table = nullptr;
}

std::uint32_t Smaller(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

// ---- filter records ------------------------------------------------------------------------------
constexpr std::uint32_t kPattern[8] = {1, 7, 11, 13, 17, 19, 23, 29};

// The two values of generated candidate i.
void Candidate(std::uint32_t i, std::uint16_t* a, std::uint16_t* b) {
  *a = static_cast<std::uint16_t>(30 * (i + 1) + kPattern[i % 8]);
  *b = static_cast<std::uint16_t>(30 * (i + 1) + kPattern[(i + 1) % 8]);
}

// The 16-bit values the caller's filters already hold, by the side of a
// candidate's pair they would collide with: marked in one pass over the
// table, as a flow-director table holds thousands of filters and the search
// may go through thousands of candidates.
struct UsedValues {
  std::bitset<0x10000> first;
  std::bitset<0x10000> second;
  // A wider value equals no 16-bit candidate.
  static void Mark(std::bitset<0x10000>& side, std::uint32_t value) {
    if (value <= 0xFFFF) side.set(value);
  }
};

// What differs between the five-tuple and the flow-director records.
struct TupleTraits {
  using Record = HwlTupleFilterConfiguration;
  using Filter = HwlTupleFilter;
  static constexpr std::uint32_t kKind = kFilterKindTuple;
  static constexpr std::uint32_t kCandidates = 2000;
  static Record& Of(HwlAdapter* adapter) { return adapter->TupleFilterConfiguration; }
  // A candidate collides where its first value is the filter's first value
  // or port, or its second the filter's second value or port.
  static void Mark(const Filter& f, UsedValues& used) {
    UsedValues::Mark(used.first, f.FirstValue);
    UsedValues::Mark(used.first, f.FirstPort);
    UsedValues::Mark(used.second, f.SecondValue);
    UsedValues::Mark(used.second, f.SecondPort);
  }
  static void Generate(HwlAdapter* adapter, Filter& f, std::uint16_t a, std::uint16_t b, std::uint32_t j) {
    f.FirstValue = a;
    f.SecondValue = b;
    f.FirstPort = a;
    f.SecondPort = b;
    f.Queue = adapter->MacType >= kSingleQueueMacType ? 0 : static_cast<std::uint8_t>(j % 3);
  }
};

struct FlowDirectorTraits {
  using Record = HwlFlowDirectorConfiguration;
  using Filter = HwlFlowDirectorFilter;
  static constexpr std::uint32_t kKind = kFilterKindFlowDirector;
  static constexpr std::uint32_t kCandidates = 8000;
  static Record& Of(HwlAdapter* adapter) { return adapter->FlowDirectorConfiguration; }
  // The values go into the first word of each address field, the word the
  // collision test reads.
  static void Mark(const Filter& f, UsedValues& used) {
    UsedValues::Mark(used.first, f.SourceAddress[0]);
    UsedValues::Mark(used.first, f.SourcePort);
    UsedValues::Mark(used.second, f.DestinationAddress[0]);
    UsedValues::Mark(used.second, f.DestinationPort);
  }
  static void Generate(HwlAdapter*, Filter& f, std::uint16_t a, std::uint16_t b, std::uint32_t j) {
    f.Word = 1;
    f.SourceAddress[0] = a;
    f.DestinationAddress[0] = b;
    f.SourcePort = a;
    f.DestinationPort = b;
    f.EtherType = 0x0800;
    f.Queue = static_cast<std::uint8_t>(j % 3);
  }
};

template <typename Traits>
void GenerateTestFilters(HwlAdapter* adapter, const typename Traits::Filter* filters, std::uint32_t count) {
  typename Traits::Record& record = Traits::Of(adapter);
  UsedValues used;
  for (std::uint32_t f = 0; f < count; ++f) Traits::Mark(filters[f], used);
  std::uint32_t generated = 0;
  for (std::uint32_t i = 0; i < Traits::kCandidates && generated < HWL_TEST_FILTER_COUNT; ++i) {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    Candidate(i, &a, &b);
    if (used.first[a] || used.second[b]) continue;
    Traits::Generate(adapter, record.TestFilters[generated], a, b, generated);
    ++generated;
  }
}

template <typename Traits>
[[nodiscard]] HWL_STATUS SetFilterConfiguration(HwlAdapter* adapter, const typename Traits::Record* in,
                                                std::uint8_t generate) {
  using Filter = typename Traits::Filter;
  const std::uint32_t count = HwlGetFilterCount(adapter, Traits::kKind);
  if (!IsHandleValid(adapter) || in == nullptr) return HWL_INVALID_PARAMETER;
  typename Traits::Record& record = Traits::Of(adapter);
  Filter* table = record.FilterTable;
  if (generate == 1 && table == nullptr) {
    table = AllocateTable<Filter>(count);
    if (table == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  }
  const Filter* callers = in->FilterTable;
  std::memmove(&record, in, sizeof(record));
  record.FilterTable = table;
  if (generate != 1) return HWL_SUCCESS;
  if (callers == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t copied = Smaller(count, TableEntries(table));
  std::memmove(table, callers, copied * sizeof(Filter));
  GenerateTestFilters<Traits>(adapter, table, copied);
  return HWL_SUCCESS;
}

template <typename Traits>
[[nodiscard]] HWL_STATUS GetFilterConfiguration(HwlAdapter* adapter, typename Traits::Record* out) {
  using Filter = typename Traits::Filter;
  const std::uint32_t count = HwlGetFilterCount(adapter, Traits::kKind);
  if (!IsHandleValid(adapter) || out == nullptr) return HWL_INVALID_PARAMETER;
  const typename Traits::Record& record = Traits::Of(adapter);
  Filter* callers = out->FilterTable;
  std::memmove(out, &record, sizeof(record));
  out->FilterTable = callers;
  if (callers != nullptr && record.FilterTable != nullptr) {
    std::memmove(callers, record.FilterTable, Smaller(count, TableEntries(record.FilterTable)) * sizeof(Filter));
  }
  return HWL_SUCCESS;
}

// ---- records copied whole ------------------------------------------------------------------------------
template <typename Record>
[[nodiscard]] HWL_STATUS CopyIn(HwlAdapter* adapter, Record HwlAdapter::*field, const Record* in) {
  if (!IsHandleValid(adapter) || in == nullptr) return HWL_INVALID_PARAMETER;
  std::memmove(&(adapter->*field), in, sizeof(Record));
  return HWL_SUCCESS;
}

template <typename Record>
[[nodiscard]] HWL_STATUS CopyOut(HwlAdapter* adapter, Record HwlAdapter::*field, Record* out) {
  if (!IsHandleValid(adapter) || out == nullptr) return HWL_INVALID_PARAMETER;
  std::memmove(out, &(adapter->*field), sizeof(Record));
  return HWL_SUCCESS;
}

// ---- scaled time --------------------------------------------------------------------------------------
// Multiplying by 1000 wraps to 0 within 22 steps and dividing reaches 0
// within 7, so the loops stop there: the result is the same, without
// billions of steps for far-apart exponents.
std::uint64_t ScaleUp(std::uint64_t mantissa, std::uint64_t steps) {
  for (; steps > 0 && mantissa != 0; --steps) mantissa *= 1000;
  return mantissa;
}

std::uint64_t ScaleDown(std::uint64_t mantissa, std::uint64_t steps) {
  for (; steps > 0 && mantissa != 0; --steps) mantissa /= 1000;
  return mantissa;
}

// ---- physical-layer names -------------------------------------------------------------------------------
struct PhysicalLayerName {
  std::uint8_t used;
  std::uint32_t code;
  char name[HWL_PHYSICAL_LAYER_NAME_BYTES];
};
PhysicalLayerName gPhysicalLayerNames[HWL_PHYSICAL_LAYER_NAMES];

constexpr std::uint32_t kPhysicalLayerUnknown = 0;
constexpr std::uint32_t kPhysicalLayerFiber = 1;
constexpr std::uint32_t kPhysicalLayerCopper = 2;
constexpr std::uint32_t kPhysicalLayerSerdes = 4;

// What a physical layer is called when the module only knows its media.
struct MediaLayer {
  std::uint32_t media;
  std::uint32_t code;
  const char* name;
};
constexpr MediaLayer kMediaLayers[] = {
    {0, kPhysicalLayerCopper, "Copper"},
    {1, kPhysicalLayerFiber, "Fiber"},
    {3, kPhysicalLayerSerdes, "SerDes"},
};

}  // namespace

// ---- feature masks and value ------------------------------------------------------------------------------
std::uint32_t HwlGetSupportedFeatures(HwlAdapter* handle) {
  return IsHandleValid(handle) ? handle->SupportedFeatures : 0;
}

std::uint32_t HwlGetEnabledFeatures(HwlAdapter* handle) { return IsHandleValid(handle) ? handle->EnabledFeatures : 0; }

bool HwlIsFeatureSupported(HwlAdapter* handle, std::uint32_t mask) {
  return IsHandleValid(handle) && (handle->SupportedFeatures & mask) == mask;
}

bool HwlIsFeatureEnabled(HwlAdapter* handle, std::uint32_t mask) {
  return IsHandleValid(handle) && (handle->EnabledFeatures & mask) == mask;
}

// A refused mask leaves nothing enabled: the module may have applied part of it.
HWL_STATUS HwlSetEnabledFeatures(HwlAdapter* Adapter, std::uint32_t Mask) {
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  if ((Adapter->SupportedFeatures == 0 && Mask == 0) || Mask == Adapter->EnabledFeatures) return HWL_SUCCESS;
  if ((Mask & ~Adapter->SupportedFeatures) != 0) return HWL_INVALID_PARAMETER;
  const auto entry = Adapter->Operations.SetEnabledFeatures;
  const HWL_STATUS status = entry != nullptr ? entry(Adapter, Mask) : HWL_ANSWER_NOT_IMPLEMENTED;
  Adapter->EnabledFeatures = status == HWL_SUCCESS ? Mask : 0;
  return status;
}

HWL_STATUS HwlSetFeatureValue(HwlAdapter* handle, std::uint32_t value) {
  if (!IsHandleValid(handle)) return HWL_INVALID_PARAMETER;
  handle->FeatureValue = value;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetFeatureValue(HwlAdapter* handle, std::uint32_t* value) {
  return CopyOut(handle, &HwlAdapter::FeatureValue, value);
}

HWL_STATUS _HwlSetDefaultFeatureValue(HwlAdapter* handle) {
  return HwlSetFeatureValue(handle, HWL_DEFAULT_FEATURE_VALUE);
}

// ---- link security, virtualization, offload -----------------------------------------------------------------
HWL_STATUS HwlSetWiresafeConfiguration(HwlAdapter* handle, const HwlWiresafeConfiguration* record) {
  return CopyIn(handle, &HwlAdapter::WiresafeConfiguration, record);
}

HWL_STATUS HwlGetWiresafeConfiguration(HwlAdapter* handle, HwlWiresafeConfiguration* record) {
  return CopyOut(handle, &HwlAdapter::WiresafeConfiguration, record);
}

HWL_STATUS HwlSetVirtualizationConfiguration(HwlAdapter* handle, const HwlVirtualizationConfiguration* record) {
  return CopyIn(handle, &HwlAdapter::VirtualizationConfiguration, record);
}

HWL_STATUS HwlGetTxOffloadConfiguration(HwlAdapter* handle, HwlTxOffloadConfiguration* record) {
  if (!IsHandleValid(handle)) return HWL_ANSWER_INVALID_HANDLE;
  return CopyOut(handle, &HwlAdapter::TxOffloadConfiguration, record);
}

// ---- IPsec ----------------------------------------------------------------------------------------------------
HWL_STATUS HwlSetIpsecConfiguration(HwlAdapter* handle, const HwlIpsecConfiguration* record) {
  if (!IsHandleValid(handle) || record == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t count = HwlGetIpsecSaCount(handle);
  HwlIpsecSa* table = handle->IpsecConfiguration.SaTable;
  if (table == nullptr) {
    table = AllocateTable<HwlIpsecSa>(count);
    if (table == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  }
  const HwlIpsecSa* callers = record->SaTable;
  std::memmove(&handle->IpsecConfiguration, record, sizeof(HwlIpsecConfiguration));
  handle->IpsecConfiguration.SaTable = table;
  if (callers != nullptr) std::memmove(table, callers, Smaller(count, TableEntries(table)) * sizeof(HwlIpsecSa));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetIpsecConfiguration(HwlAdapter* handle, HwlIpsecConfiguration* record) {
  if (!IsHandleValid(handle) || record == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t count = HwlGetIpsecSaCount(handle);
  const HwlIpsecSa* table = handle->IpsecConfiguration.SaTable;
  HwlIpsecSa* callers = record->SaTable;
  std::memmove(record, &handle->IpsecConfiguration, sizeof(HwlIpsecConfiguration));
  record->SaTable = callers;
  if (callers != nullptr && table != nullptr) {
    std::memmove(callers, table, Smaller(count, TableEntries(table)) * sizeof(HwlIpsecSa));
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlSetDefaultIpsecConfiguration(HwlAdapter* handle) {
  if (!IsHandleValid(handle)) return HWL_INVALID_PARAMETER;
  const std::uint32_t count = HwlGetIpsecSaCount(handle);
  auto* table = static_cast<HwlIpsecSa*>(HwlAllocateMemory(count * sizeof(HwlIpsecSa), __FILE__, __LINE__));
  if (table == nullptr) return HWL_SUCCESS;
  std::memset(table, 0, count * sizeof(HwlIpsecSa));
  if (count > 0) {  // a module without SAs gets the settings alone
    HwlIpsecSa& test = table[0];
    for (std::uint32_t i = 0; i < 4; ++i) std::memcpy(test.Key + 4 * i, &kTestKeyWord, 4);
    test.Salt = kTestSalt;
    test.Settings[0] = 0xFFFFFFFF;
    test.Settings[1] = 1;
    test.Settings[2] = 0;
  }
  HwlIpsecConfiguration configuration{};
  configuration.SaTable = table;
  configuration.Word = 1;
  configuration.CurrentSa = 0;  // the test association
  configuration.Settings[0] = 1;
  configuration.Settings[1] = 1;
  const HWL_STATUS status = HwlSetIpsecConfiguration(handle, &configuration);
  HwlFreeMemory(table, __FILE__, __LINE__);
  return status;
}

// Modules call these two on their own adapter: no table walk.
HWL_STATUS _HwlGetCurrentIpsecSa(HwlAdapter* handle, HwlIpsecSa* entry) {
  if (handle == nullptr || entry == nullptr) return HWL_INVALID_PARAMETER;
  const HwlIpsecConfiguration& configuration = handle->IpsecConfiguration;
  if (configuration.CurrentSa >= TableEntries(configuration.SaTable)) return HWL_INVALID_PARAMETER;
  std::memmove(entry, &configuration.SaTable[configuration.CurrentSa], sizeof(HwlIpsecSa));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlSetCurrentIpsecSa(HwlAdapter* handle, std::uint8_t index, std::uint8_t) {
  if (handle == nullptr) return HWL_INVALID_PARAMETER;
  handle->IpsecConfiguration.CurrentSa = index;
  return HWL_SUCCESS;
}

// ---- filters -------------------------------------------------------------------------------------------------
HWL_STATUS HwlSetTupleFilterConfiguration(HwlAdapter* handle, const HwlTupleFilterConfiguration* record,
                                          std::uint8_t generate) {
  return SetFilterConfiguration<TupleTraits>(handle, record, generate);
}

HWL_STATUS HwlGetTupleFilterConfiguration(HwlAdapter* handle, HwlTupleFilterConfiguration* record) {
  return GetFilterConfiguration<TupleTraits>(handle, record);
}

HWL_STATUS HwlSetFlowDirectorConfiguration(HwlAdapter* handle, const HwlFlowDirectorConfiguration* record,
                                           std::uint8_t generate) {
  return SetFilterConfiguration<FlowDirectorTraits>(handle, record, generate);
}

HWL_STATUS HwlGetFlowDirectorConfiguration(HwlAdapter* handle, HwlFlowDirectorConfiguration* record) {
  return GetFilterConfiguration<FlowDirectorTraits>(handle, record);
}

bool _HwlFreeIpsecSaTable(HwlAdapter* handle) {
  if (handle == nullptr || handle->IpsecConfiguration.SaTable == nullptr) return false;
  FreeTable(handle->IpsecConfiguration.SaTable);
  return true;
}

void _HwlFreeConfigurationRecords(HwlAdapter* handle) {
  if (handle == nullptr) return;
  FreeTable(handle->IpsecConfiguration.SaTable);
  FreeTable(handle->TupleFilterConfiguration.FilterTable);
  FreeTable(handle->FlowDirectorConfiguration.FilterTable);
}

// ---- time sync ----------------------------------------------------------------------------------------------
HWL_STATUS HwlSetTimeSyncConfiguration(HwlAdapter* handle, const HwlTimeSyncConfiguration* record) {
  return CopyIn(handle, &HwlAdapter::TimeSyncConfiguration, record);
}

HWL_STATUS HwlGetTimeSyncConfiguration(HwlAdapter* handle, HwlTimeSyncConfiguration* record) {
  return CopyOut(handle, &HwlAdapter::TimeSyncConfiguration, record);
}

HWL_STATUS HwlGetTimeSyncMode(HwlAdapter* handle, std::uint32_t* mode) {
  if (!IsHandleValid(handle) || mode == nullptr) return HWL_INVALID_PARAMETER;
  *mode = handle->TimeSyncConfiguration.Mode;
  return HWL_SUCCESS;
}

HWL_STATUS HwlSetTimeSyncMode(HwlAdapter* handle, std::uint32_t mode) {
  if (!IsHandleValid(handle)) return HWL_INVALID_PARAMETER;
  handle->TimeSyncConfiguration.Mode = mode;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetTimeSyncPeriod(HwlAdapter* handle, HwlScaledTime* period) {
  if (!IsHandleValid(handle) || period == nullptr) return HWL_INVALID_PARAMETER;
  *period = handle->TimeSyncConfiguration.Period;
  return HWL_SUCCESS;
}

HWL_STATUS HwlSetTimeSyncPeriod(HwlAdapter* handle, HwlScaledTime period) {
  if (!IsHandleValid(handle)) return HWL_INVALID_PARAMETER;
  handle->TimeSyncConfiguration.Period = period;
  return HWL_SUCCESS;
}

// The pin delay is half the number of periods in the divisor's time.
HWL_STATUS HwlComputeSdpDelay(HwlAdapter* handle, std::uint64_t divisor, std::int32_t exponent, std::uint32_t,
                              std::uint8_t flag) {
  if (!IsHandleValid(handle)) return HWL_INVALID_PARAMETER;
  HwlTimeSyncConfiguration& sync = handle->TimeSyncConfiguration;
  HwlScaledTime time{};
  HwlScaledTime period = sync.Period;
  // A divisor of 0 makes no time: refused rather than stored as a 0 delay.
  const bool made = HwlMakeTimeValue(divisor, exponent, &time) == HWL_SUCCESS;
  // Both values are given, so the scaling cannot fail.
  (void)HwlNormalizeTimeValues(&time, &period);
  const std::uint64_t delay = HwlDivideTimeValues(period, time) / 2;
  HwlDebugPrint(kTimeSyncTrace, "Sdp Delay = %d\n", static_cast<int>(delay));
  if (!made || time.Mantissa < period.Mantissa) {
    sync.PinDelay = 0;
    sync.PinFlag = 0;
    return HWL_INVALID_PARAMETER;
  }
  sync.Target = time;
  sync.PinDelay = delay;
  sync.PinFlag = flag;
  return HWL_SUCCESS;
}

HWL_STATUS HwlNormalizeTimeValues(HwlScaledTime* first, HwlScaledTime* second) {
  if (first == nullptr || second == nullptr) return HWL_INVALID_PARAMETER;
  HwlScaledTime* larger = first->Exponent >= second->Exponent ? first : second;
  const HwlScaledTime* smaller = larger == first ? second : first;
  const std::int64_t difference = std::int64_t{larger->Exponent} - smaller->Exponent;
  larger->Mantissa = ScaleUp(larger->Mantissa, static_cast<std::uint64_t>(difference));
  larger->Exponent = smaller->Exponent;
  return HWL_SUCCESS;
}

HWL_STATUS HwlMakeTimeValue(std::uint64_t divisor, std::int32_t exponent, HwlScaledTime* value) {
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  // Wraps at the top of the range as the 32-bit word does.
  value->Exponent = static_cast<std::int32_t>(static_cast<std::uint32_t>(exponent) + 1u);
  if (divisor == 0) {
    value->Mantissa = 0;
    return HWL_INVALID_PARAMETER;
  }
  std::uint64_t work = 1000;
  while (value->Exponent > 0 && work % divisor != 0) {
    work *= 1000;
    --value->Exponent;
  }
  value->Mantissa = work / divisor;
  return HWL_SUCCESS;
}

std::uint64_t HwlDivideTimeValues(HwlScaledTime divisor, HwlScaledTime dividend) {
  const std::int64_t difference = std::int64_t{dividend.Exponent} - divisor.Exponent;
  std::uint64_t scaled = dividend.Mantissa;
  if (difference > 0) scaled = ScaleUp(scaled, static_cast<std::uint64_t>(difference));
  if (difference < 0) scaled = ScaleDown(scaled, static_cast<std::uint64_t>(-difference));
  return divisor.Mantissa == 0 ? 0 : scaled / divisor.Mantissa;
}

// ---- physical layer -------------------------------------------------------------------------------------------
std::uint32_t HwlRegisterPhysicalLayerName(std::uint32_t code, const char* name) {
  PhysicalLayerName* free_entry = nullptr;
  for (PhysicalLayerName& entry : gPhysicalLayerNames) {
    if (entry.used != 0 && entry.code == code) return code;
    if (entry.used == 0 && free_entry == nullptr) free_entry = &entry;
  }
  if (free_entry == nullptr || name == nullptr) return code;
  free_entry->used = 1;
  free_entry->code = code;
  // Cut to the entry with its terminator.
  const std::size_t length = ::strnlen(name, HWL_PHYSICAL_LAYER_NAME_BYTES - 1);
  std::memcpy(free_entry->name, name, length);
  free_entry->name[length] = '\0';
  return code;
}

const char* HwlGetPhysicalLayerName(std::uint32_t code) {
  for (const PhysicalLayerName& entry : gPhysicalLayerNames) {
    if (entry.used == 0) break;
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

void _HwlClearPhysicalLayerNames() { std::memset(gPhysicalLayerNames, 0, sizeof(gPhysicalLayerNames)); }

// The module's answer, else what the media type implies.
std::uint32_t HwlGetPhysicalLayer(HwlAdapter* Adapter) {
  HwlRegisterPhysicalLayerName(kPhysicalLayerUnknown, "Unknown");
  if (!IsHandleValid(Adapter)) return kPhysicalLayerUnknown;
  const auto entry = Adapter->Operations.GetPhysicalLayer;
  const std::uint32_t code = entry != nullptr ? entry(Adapter) : kPhysicalLayerUnknown;
  if (code != kPhysicalLayerUnknown) return code;
  const std::uint32_t media = HwlGetMediaType(Adapter);
  for (const MediaLayer& layer : kMediaLayers) {
    if (layer.media == media) return HwlRegisterPhysicalLayerName(layer.code, layer.name);
  }
  return kPhysicalLayerUnknown;
}

// `Count` is the list's capacity; a list that does not take every code
// answers "Not enough space" with the number, so a null list asks for it.
HWL_STATUS HwlGetSupportedPhysicalLayers(HwlAdapter* Adapter, std::uint32_t* Codes, std::uint32_t* Count) {
  if (!IsHandleValid(Adapter)) return HWL_ANSWER_INVALID_HANDLE;
  if (Count == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  const std::uint32_t capacity = *Count;
  *Count = 0;
  const auto entry = Adapter->Operations.GetSupportedPhysicalLayers;
  if (entry == nullptr) return HWL_ANSWER_NOT_IMPLEMENTED;
  std::uint32_t codes[HWL_PHYSICAL_LAYER_NAMES] = {};
  std::uint32_t number = 0;
  const HWL_STATUS status = entry(Adapter, codes, &number);
  if (status != HWL_SUCCESS) return status;
  number = Smaller(number, HWL_PHYSICAL_LAYER_NAMES);
  *Count = number;
  if (number != capacity || Codes == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  std::memcpy(Codes, codes, number * sizeof(std::uint32_t));
  return status;
}

HWL_STATUS HwlSetPhysicalLayer(HwlAdapter* Adapter, std::uint32_t Code) {
  if (!IsHandleValid(Adapter)) return HWL_ANSWER_INVALID_HANDLE;
  if (Code == HwlGetPhysicalLayer(Adapter)) return HWL_SUCCESS;
  std::uint32_t number = 0;
  HWL_STATUS status = HwlGetSupportedPhysicalLayers(Adapter, nullptr, &number);
  if (status != HwlStatus(kHwlNotEnoughSpace) && status != HWL_SUCCESS) return status;
  auto* codes = static_cast<std::uint32_t*>(HwlAllocateMemory(number * sizeof(std::uint32_t), __FILE__, __LINE__));
  if (codes == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  status = HwlGetSupportedPhysicalLayers(Adapter, codes, &number);
  bool listed = false;
  for (std::uint32_t i = 0; status == HWL_SUCCESS && i < number && !listed; ++i) listed = codes[i] == Code;
  HwlFreeMemory(codes, __FILE__, __LINE__);
  if (status != HWL_SUCCESS) return status;
  // A code the adapter does not list is refused, not reported as set.
  if (!listed) return HWL_INVALID_PARAMETER;
  const auto entry = Adapter->Operations.SetPhysicalLayer;
  return entry != nullptr ? entry(Adapter, Code) : HWL_ANSWER_NOT_IMPLEMENTED;
}
