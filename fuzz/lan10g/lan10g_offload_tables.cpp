// The 10-gigabit module's offload set-ups over any tables a caller hands
// the library: SA tables, five-tuple and flow-director filter arrays, the
// link-security and time-sync records, switched through the feature switch
// and the module's set-ups; the SA queries, BCN, FCoE, manageability,
// double-VLAN and wake-up slots; physical-layer codes read, listed and
// forced; and the time slots over any register values.
//
// Input: byte 0 the settings (bits 0-1 the generation: dorran, velnik,
// tessal, orvik; on a velnik, bit 2 the flow director's commands never
// complete and bit 3 its table is never initialised; bits 4-5 the IPsec
// table commands complete after 0, 1 or 3 reads of their index register, or
// never), then steps, each an operation byte (modulo 17) and its
// operands (0 once the input has run out):
//   0 an SA table through the library's IPsec record: a byte (bits 0-3
//     the SAs given, at most 15; bit 6 the record names no table; bit 7
//     the device's receive address table is full, entry e holding the
//     last given SA's address with its first word raised by e + 1, as
//     128 SAs programmed before would leave it), the record's word
//     (16 bits), current SA and four flag bytes (transmit, receive, clear
//     the tables, already programmed), then the given SAs, 56 bytes each;
//   1 a five-tuple array through its record: a byte (the filters given,
//     modulo 129; bit 7 the record names no array), a byte (bit 0 the
//     library copies the array and adds its test filters), the record's
//     24 flag bytes, then the filters, 20 bytes each;
//   2 a flow-director array the same way: the filters given (modulo 17),
//     the copy byte, 16 flag bytes, then the filters, 48 bytes each;
//   3 the time-sync record, 56 bytes;
//   4 the link-security record changed: a count byte (modulo 8), then that
//     many (word index modulo 55, 32-bit value);
//   5 the defaults an open with the offloads stores (byte: bit 0 link
//     security, bit 1 IPsec, bit 2 five-tuple, bit 3 time sync);
//   6 the feature switch (32-bit mask, kept to the offload features);
//   7 a set-up called directly (byte: bits 0-2 link security, IPsec,
//     five-tuple, flow director, BCN, time sync, manageability, FCoE; bit 3
//     set defaults first; bit 4 enable; then a 32-bit requested mask for
//     the manageability filters);
//   8 the SA count, the free SA and the filter counts;
//   9 a BCN filter (32-bit queue, filter byte, byte: bit 0 EtherType 0x8886
//     else the next 16 bits, bit 1 enable);
//   10 FCoE (byte: bit 0 enable, bit 1 the test instead, bit 2 legacy);
//   11 the manageability filters (byte: bits 0-1 filter bit 28, 29, 30 or
//     the next 32 bits; bits 2-5 which outputs are given; bit 6 set the
//     two values that follow instead);
//   12 double VLAN, wake-up filters and status (byte: bits 0-1 which, bit
//     2 on, bit 3 no status out; a 32-bit value);
//   13 the physical layer (byte: bits 0-1 read it, list the supported ones
//     into a list of the next byte's capacity (modulo 17), force a code
//     through the library, force any code straight through the module; a
//     32-bit code);
//   14 the time slots (byte modulo 9: system time, transmit and receive
//     stamps, their checks, the 16-bit value, the increment (reference and
//     adjustment, two 64-bit words), an adjustment (64-bit delta), the
//     test);
//   15 the transmit offload record (32 bytes);
//   16 the device sets one of the offload registers (byte, modulo the list;
//     one its generation lacks is left) to a 32-bit value.
//
// Every table the library is handed sits in a heap block of the exact size
// the library reads (the adapter's SA or filter count; kept for the run, so
// the library must not keep it), every record in one
// of its own size, so any access past one is the sanitizer's to catch; no
// time arithmetic may overflow (the sanitizer's too). The SA count is 0 or
// 1024 and the free SA names an SA whose key and salt are zero, or is the
// count; the IPsec tables the device keeps hold no entry past 128
// addresses and 1024 SAs; link security and IPsec enabled without a table
// fail, and a dorran refuses them but lets them be switched off; the
// filter counts are the MAC's; enabling five-tuple or
// flow-director filters without an array fails, and a dorran refuses the
// flow director, BCN and time sync but lets them be switched off; an increment written stays within 1 and 0xFFFFFF with
// the write bit; a missing timestamp reads 0; the 16-bit value fits 16 bits; a physical layer read is a known code with
// its name registered, and a listed set fits its list; the transmit offload record is stored as given but for its
// changed flag. After each input the library's tables are freed, the adapter, its context and the registers are put
// back as the open left them (the flow director's table emptied), and nothing is left allocated, mapped or open.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_i_offload_filters.h"
#include "adapters/module3/lan10g_i_physical_layers.h"
#include "adapters/module3/lan10g_i_polls.h"
#include "adapters/module3/lan10g_i_security.h"
#include "adapters/module3/lan10g_i_time_sync.h"
#include "adapters/module3/lan10g_txrx_queues.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_features.h"
#include "hwl_internal.h"
#include "hwl_status.h"
#include "lan10g_run_controller.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_polls.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_flow_director.h"
#include "sim/machine.h"

namespace {

using fuzz::Check;
using Input = fuzz::Stream;

constexpr std::uint16_t kDeviceIds[] = {0x5100, 0x5200, 0x5400, 0x5600};
constexpr std::uint32_t kFirstBus = 20;

// The features whose set-ups live in the offload files, and FCoE.
constexpr std::uint32_t kOffloadFeatures = 0x4000 | 0x8000 | 0x10000 | 0x40000 | 0x80000 | 0x800000 | 0x2000000 |
                                           0x4000000 | 0x10000000 | 0x20000000 | 0x40000000;
constexpr std::uint32_t kSaCount = 1024;
constexpr std::uint32_t kMostGivenFlows = 16;

// The registers the device may set: IPsec index, mode and security
// control; time sync; the link controls; double VLAN; wake-up;
// manageability; a five-tuple queue.
constexpr std::uint32_t kRegisters[] = {0x8900, 0x8E00, 0x8E30, 0x8800, 0x8D00, 0x8C00, 0x5188, 0x8C04, 0x8C08,
                                        0x51E8, 0x51A4, 0x51A8, 0x8C0C, 0x8C10, 0x8C14, 0x8C18, 0x8C1C, 0x8C20,
                                        0x42A0, 0x42A8, 0x4A80, 0x0018, 0x5810, 0x5B00, 0x5B04, 0x5B80, 0x5B88,
                                        0xE800, 0x8A04, 0x8F04, 0x8A10, 0x4A90, 0x8B00, 0xED00, 0x5130, 0xEE2C};
constexpr std::uint32_t kIncrement = 0x8C14;
constexpr std::uint32_t kIncrementValue = 0xFFFFFF;
constexpr std::uint32_t kIncrementWritten = 0x1000000;

// Physical-layer codes the module or the library's media fallback name.
bool IsKnownLayer(std::uint32_t code) {
  return code == 0 || code == 1 || code == 2 || code == 4 || (code >= 6 && code <= 25);
}

const HWL_STATUS kNoTimestamp = HwlStatus(kHwlNoTimestampFound);
const HWL_STATUS kNotServed = HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
const HWL_STATUS kInitializationFailed = HwlStatus(kHwlInitializationFailed);

constexpr std::uint32_t kAutoneg = 0x42A0;
constexpr std::uint32_t kAutoneg2 = 0x42A8;
constexpr std::uint32_t kAdjustLow = 0x8C18;
constexpr std::uint32_t kAdjustHigh = 0x8C1C;
constexpr std::uint32_t kSign = 0x80000000;
constexpr std::uint64_t kClockTickNs = 8;
constexpr std::uint64_t kOneWordLimit = 0x8000000;  // orvik: smaller steps go through one word

bool IsDorran(HwlAdapter* adapter) { return Lan10gIsDorran(adapter->MacType); }

// A register as the device holds it; 0 for one the generation lacks.
std::uint32_t Register(sim::Lan10g& nic, std::uint32_t offset) {
  return nic.registers.Holds(offset) ? static_cast<std::uint32_t>(nic.registers.Value(offset)) : 0;
}

template <typename T>
void ReadRaw(Input& in, T& object) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(&object);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = in.Byte();
}

bool IsZero(const std::uint8_t* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// ---- the tables and records a caller hands the library

// A caller's table of `count` records, all zero when made, in a heap block
// of exactly that size, so the sanitizer sees any access past it. The
// blocks are kept for the run, one per record and size, and the records an
// input wrote are zeroed again when the table goes: a flow-director table
// is 393 KB, and a new block per use cost more than the library's copy of it.
template <typename Record>
class CallerTable {
 public:
  explicit CallerTable(std::size_t count) : count_(count), records_(count == 0 ? nullptr : Kept(count)) {}
  ~CallerTable() {
    if (records_ != nullptr) std::memset(static_cast<void*>(records_), 0, written_ * sizeof(Record));
  }
  CallerTable(const CallerTable&) = delete;
  CallerTable& operator=(const CallerTable&) = delete;

  std::size_t size() const { return count_; }
  Record* data() { return records_; }
  Record& operator[](std::size_t i) { return records_[i]; }
  // Records 0 to `count` - 1 may have been written (by the input or the library).
  void Written(std::size_t count) { written_ = std::max(written_, count); }

 private:
  static Record* Kept(std::size_t count) {
    static auto* const blocks = new std::map<std::size_t, Record*>;
    Record*& block = (*blocks)[count];
    if (block == nullptr) block = new Record[count]();
    return block;
  }

  std::size_t count_;
  Record* records_;
  std::size_t written_ = 0;
};

// The device's receive address table full, as 128 SAs programmed before
// would leave it: entry e holds `last`'s address with its first word raised
// by e + 1, as the registers hold it. The library filling it itself, from
// an empty table, would walk the whole SPI table once per address (about a
// second an input under emulation).
void FillAddressTable(sim::Lan10g& nic, const HwlIpsecSa& last) {
  std::uint32_t address[4];
  std::memcpy(address, reinterpret_cast<const std::uint8_t*>(&last) + offsetof(Lan10gIpsecSa, address),
              sizeof(address));
  for (std::uint32_t e = 0; e < sim::lan10g::kIpsecIpEntries; ++e) {
    for (std::uint32_t word = 0; word < 4; ++word) {
      const std::uint32_t value = address[word] + (word == 0 ? e + 1 : 0);
      nic.SetIpsecWord(sim::lan10g::kIpsecIpTable, e, word, __builtin_bswap32(value));
    }
  }
}

void SaTable(HwlAdapter* adapter, sim::Lan10g& nic, Input& in) {
  const std::uint8_t shape = in.Byte();
  HwlIpsecConfiguration record{};
  record.Word = in.Half();
  record.CurrentSa = in.Byte();
  for (std::uint8_t& flag : record.Settings) flag = in.Byte();
  // The library copies the adapter's SA count of records from the caller.
  CallerTable<HwlIpsecSa> table(HwlGetIpsecSaCount(adapter));
  const std::size_t given = std::min<std::size_t>(shape & 0x0F, table.size());
  table.Written(given);
  for (std::size_t i = 0; i < given; ++i) ReadRaw(in, table[i]);
  if ((shape & 0x80) != 0 && given != 0) FillAddressTable(nic, table[given - 1]);
  record.SaTable = (shape & 0x40) != 0 ? nullptr : table.data();
  (void)HwlSetIpsecConfiguration(adapter, &record);  // a refusal leaves the adapter's record as it was
  // The block outlives the call: a table the library kept would not be freed memory.
  Check(table.data() == nullptr || adapter->IpsecConfiguration.SaTable != table.data(), "the caller's SAs kept");
}

template <typename Record, typename Filter>
void FilterTable(HwlAdapter* adapter, Input& in, Record HwlAdapter::*stored, std::uint32_t kind, std::uint32_t most,
                 HWL_STATUS (*set)(HwlAdapter*, const Record*, std::uint8_t)) {
  const std::uint8_t shape = in.Byte();
  const std::uint8_t copy = in.Byte() & 1;
  Record record{};
  ReadRaw(in, record.Settings);
  // The library copies the adapter's filter count of records from the caller.
  CallerTable<Filter> table(HwlGetFilterCount(adapter, kind));
  const std::size_t given = std::min<std::size_t>((shape & 0x7F) % (most + 1), table.size());
  table.Written(given);
  for (std::size_t i = 0; i < given; ++i) ReadRaw(in, table[i]);
  record.FilterTable = (shape & 0x80) != 0 ? nullptr : table.data();
  (void)set(adapter, &record,
            copy);  // a refusal leaves the adapter's record as it was
  // The block outlives the call: a table the library kept would not be freed memory.
  Check(table.data() == nullptr || (adapter->*stored).FilterTable != table.data(), "the caller's filters kept");
}

void TimeRecord(HwlAdapter* adapter, Input& in) {
  HwlTimeSyncConfiguration record{};
  ReadRaw(in, record);
  (void)HwlSetTimeSyncConfiguration(adapter,
                                    &record);  // the record is the input's
}

void WiresafeRecord(HwlAdapter* adapter, Input& in) {
  HwlWiresafeConfiguration record{};
  Check(HwlGetWiresafeConfiguration(adapter, &record) == HWL_SUCCESS, "the link-security record unread");
  const std::uint32_t changes = in.Byte() % 8;
  for (std::uint32_t i = 0; i < changes; ++i) {
    const std::uint32_t word = in.Byte() % (sizeof(record.Data) / 4);
    const std::uint32_t value = in.Word();
    std::memcpy(record.Data + 4 * word, &value, 4);
  }
  Check(HwlSetWiresafeConfiguration(adapter, &record) == HWL_SUCCESS, "the link-security record refused");
}

void Defaults(HwlAdapter* adapter, Input& in) {
  const std::uint8_t which = in.Byte();
  // Best effort, as at an open.
  if ((which & 1) != 0) (void)_HwlLan10gSetDefaultWiresafeConfiguration(adapter);
  if ((which & 2) != 0) (void)_HwlSetDefaultIpsecConfiguration(adapter);
  if ((which & 4) != 0) (void)_HwlLan10gSetDefaultTupleFilters(adapter);
  if ((which & 8) != 0) (void)_HwlLan10gSetDefaultTimeSyncConfiguration(adapter);
}

// ---- the set-ups

void Switch(HwlAdapter* adapter, Input& in) {
  (void)HwlSetEnabledFeatures(adapter,
                              in.Word() & kOffloadFeatures);  // any answer
}

void SetUp(HwlAdapter* adapter, Input& in) {
  const std::uint8_t pick = in.Byte();
  const bool defaults = (pick & 0x08) != 0;
  const bool enable = (pick & 0x10) != 0;
  const std::uint32_t requested = in.Word();
  switch (pick & 0x7) {
    case 0: {
      const HWL_STATUS status = _HwlLan10gSetupWiresafe(adapter, defaults, enable);
      if (IsDorran(adapter)) Check(status == (enable ? kNotServed : HWL_SUCCESS), "a dorran's link security");
      break;
    }
    case 1: {
      const bool without_table = adapter->IpsecConfiguration.SaTable == nullptr && !defaults;
      const HWL_STATUS status = _HwlLan10gSetupIpsec(adapter, defaults, enable);
      if (IsDorran(adapter)) {
        Check(status == (enable ? kNotServed : HWL_SUCCESS), "a dorran's IPsec");
      } else if (enable && without_table) {
        Check(status == kInitializationFailed, "IPsec enabled without an SA table");
      }
      break;
    }
    case 2: {
      if (defaults) (void)_HwlLan10gSetDefaultTupleFilters(adapter);
      const HWL_STATUS status = _HwlLan10gSetupTupleFilters(adapter, enable);
      if (enable && adapter->TupleFilterConfiguration.FilterTable == nullptr) {
        Check(status == kInitializationFailed, "five-tuple filters enabled without an array");
      }
      break;
    }
    case 3: {
      const HWL_STATUS status = _HwlLan10gSetupFlowDirectorFilters(adapter, enable);
      if (IsDorran(adapter)) {
        Check(status == (enable ? kNotServed : HWL_SUCCESS), "a dorran's flow director");
      } else if (enable && adapter->FlowDirectorConfiguration.FilterTable == nullptr) {
        Check(status == kInitializationFailed, "flow-director filters enabled without an array");
      }
      break;
    }
    case 4: {
      const HWL_STATUS status = _HwlLan10gSetupBcn(adapter, enable);
      if (IsDorran(adapter)) Check(status == (enable ? kNotServed : HWL_SUCCESS), "a dorran's BCN");
      break;
    }
    case 5: {
      const HWL_STATUS status = _HwlLan10gSetupTimeSync(adapter, defaults, enable);
      if (IsDorran(adapter)) Check(status == kNotServed, "time sync set up on a dorran");
      break;
    }
    case 6:
      (void)_HwlLan10gSetupManageabilityFilters(adapter, requested, enable);
      break;
    default:
      (void)HwlEnableRxFcoeFiltering(adapter, enable ? 1 : 0);
      break;
  }
}

// ---- the slots

void SaQueries(HwlAdapter* adapter) {
  const std::uint32_t count = HwlGetIpsecSaCount(adapter);
  Check(count == (IsDorran(adapter) ? 0 : kSaCount), "an SA count not the MAC's");
  const std::uint32_t free = HwlFindFreeIpsecSa(adapter);
  Check(free <= count, "a free SA past the count");
  if (free == count || adapter->IpsecConfiguration.SaTable == nullptr) return;
  CallerTable<HwlIpsecSa> table(count);
  table.Written(count);  // the library copies its whole table out
  HwlIpsecConfiguration record{};
  record.SaTable = table.data();
  Check(HwlGetIpsecConfiguration(adapter, &record) == HWL_SUCCESS, "the IPsec record unread");
  const HwlIpsecSa& sa = table[free];
  Check(IsZero(sa.Key, sizeof(sa.Key)) && sa.Salt == 0, "the free SA has a key or a salt");
}

// Every entry the device's IPsec tables hold lies inside its table.
void CheckIpsecTables(const sim::Lan10g& nic) {
  for (const auto& [key, dword] : nic.ipsec_tables) {
    const std::uint64_t table = key & 0xFFFFFFFF00000000;
    const std::uint32_t entry = static_cast<std::uint32_t>(key) / 32;
    const std::uint32_t entries = table == sim::lan10g::kIpsecIpTable ? sim::lan10g::kIpsecIpEntries : kSaCount;
    Check(entry < entries, "an IPsec table entry past its table");
  }
}

// EtherType, five-tuple and flow-director filters, then a kind there is not.
void FilterCounts(HwlAdapter* adapter) {
  constexpr std::uint32_t kCounts[] = {8, 128, 8191, 0};
  for (std::uint32_t kind = 0; kind < std::size(kCounts); ++kind) {
    Check(HwlGetFilterCount(adapter, kind) == (IsDorran(adapter) ? 0 : kCounts[kind]), "a filter count not the MAC's");
  }
}

void Bcn(HwlAdapter* adapter, Input& in) {
  const std::uint32_t queue = in.Word();
  const std::uint8_t filter = in.Byte();
  const std::uint8_t how = in.Byte();
  const std::uint16_t ether_type = (how & 1) != 0 ? 0x8886 : in.Half();
  (void)HwlSetupBcn(adapter, queue, filter, ether_type,
                    (how >> 1) & 1);  // any answer
}

void Fcoe(HwlAdapter* adapter, Input& in) {
  const std::uint8_t how = in.Byte();
  if ((how & 2) != 0) {
    (void)HwlTestFcoe(adapter, (how >> 2) & 1);
  } else {
    (void)HwlEnableRxFcoeFiltering(adapter, how & 1);
  }
}

void Manageability(HwlAdapter* adapter, Input& in) {
  const std::uint8_t how = in.Byte();
  if ((how & 0x40) != 0) {
    const std::uint32_t first = in.Word();
    (void)HwlSetManageabilityFilter(adapter, first, in.Word());
    return;
  }
  constexpr std::uint32_t kBits[] = {28, 29, 30};
  const std::uint32_t bit = (how & 3) < 3 ? kBits[how & 3] : in.Word();
  constexpr std::uint32_t kUnwritten = 0xA5A5A5A5;
  std::uint32_t outs[5] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  auto out = [&](std::uint32_t i) { return (how & (4u << i)) != 0 ? &outs[i] : nullptr; };
  (void)HwlGetManageabilityFilter(adapter, bit, out(0), out(1), out(2), out(3), out(4));
}

void VlanAndWakeUp(HwlAdapter* adapter, Input& in) {
  const std::uint8_t how = in.Byte();
  const std::uint32_t value = in.Word();
  switch (how & 3) {
    case 0:
      (void)HwlSetDoubleVlan(adapter, (how >> 2) & 1);
      break;
    case 1:
      (void)HwlSetWakeUpFilters(adapter, value);
      break;
    case 2:
      (void)HwlClearWakeUpStatus(adapter);
      break;
    default: {
      std::uint32_t status = 0;
      const bool out = (how & 8) == 0;
      const HWL_STATUS answer = HwlGetWakeUpStatus(adapter, out ? &status : nullptr);
      if (!out) Check(answer != HWL_SUCCESS, "a wake-up status read into nothing");
      break;
    }
  }
}

void PhysicalLayer(HwlAdapter* adapter, sim::Lan10g& nic, Input& in) {
  const std::uint8_t how = in.Byte();
  const std::uint32_t capacity = in.Byte() % 17;
  const std::uint32_t code = in.Word();
  switch (how & 3) {
    case 0: {
      const std::uint32_t layer = HwlGetPhysicalLayer(adapter);
      Check(IsKnownLayer(layer), "an unknown physical layer read");
      Check(HwlGetPhysicalLayerName(layer) != nullptr, "a physical layer read without its name");
      break;
    }
    case 1: {
      std::vector<std::uint32_t> codes(capacity);  // the list of exactly the capacity given
      std::uint32_t count = capacity;
      const HWL_STATUS status = HwlGetSupportedPhysicalLayers(adapter, codes.empty() ? nullptr : codes.data(), &count);
      if (IsDorran(adapter) || Lan10gIsVelnik(adapter->MacType)) {
        Check(count == (IsDorran(adapter) ? 8u : 15u), "a supported set of the wrong size");
      } else {
        Check(status == kNotServed && count == 0, "supported layers on a MAC without them");
      }
      if (status != HWL_SUCCESS) break;
      Check(count == capacity, "a listed set that does not fill its list");
      for (const std::uint32_t listed : codes) {
        Check(IsKnownLayer(listed) && HwlGetPhysicalLayerName(listed) != nullptr, "a listed layer without its name");
      }
      break;
    }
    case 2:
      (void)HwlSetPhysicalLayer(adapter, code);  // any answer
      break;
    default: {
      // Any code, past the library's list check: one that names no layer is
      // refused with nothing written.
      const std::uint32_t autoneg = Register(nic, kAutoneg);
      const std::uint32_t autoneg2 = Register(nic, kAutoneg2);
      const HWL_STATUS status = _HwlLan10gSetPhysicalLayer(adapter, code);
      if (code < 6 || code > 25) {
        Check(status != HWL_SUCCESS, "a code of no layer forced");
        Check(Register(nic, kAutoneg) == autoneg && Register(nic, kAutoneg2) == autoneg2, "a code of no layer written");
      }
      break;
    }
  }
}

void TimeSlots(HwlAdapter* adapter, sim::Lan10g& nic, Input& in) {
  constexpr std::uint64_t kUnwritten = 0xA5A5A5A5A5A5A5A5;
  std::uint64_t value = kUnwritten;
  switch (in.Byte() % 9) {
    case 0:
      (void)HwlGetSystemTime(adapter, &value);
      break;
    case 1:
      if (HwlReadTxTimestamp(adapter, &value) == kNoTimestamp) Check(value == 0, "a missing stamp read as a value");
      break;
    case 2:
      if (HwlReadRxTimestamp(adapter, &value) == kNoTimestamp) Check(value == 0, "a missing stamp read as a value");
      break;
    case 3:
      (void)HwlIsTxTimestampValid(adapter);
      break;
    case 4:
      (void)HwlIsRxTimestampValid(adapter);
      break;
    case 5:
      if (HwlGetTimeSyncValue(adapter, &value) == HWL_SUCCESS) Check(value <= 0xFFFF, "a time value past 16 bits");
      break;
    case 6: {
      const std::uint32_t reference_low = in.Word();
      const std::uint32_t reference_high = in.Word();
      const std::uint32_t adjustment_low = in.Word();
      const std::uint32_t adjustment_high = in.Word();
      const std::uint32_t before = Register(nic, kIncrement);
      const HWL_STATUS status =
          HwlSetTimeIncrement(adapter, reference_low, reference_high, adjustment_low, adjustment_high);
      if ((reference_low | reference_high) == 0 && !IsDorran(adapter)) {
        Check(status == HWL_INVALID_PARAMETER && Register(nic, kIncrement) == before, "a zero reference taken");
      }
      if (status == HWL_SUCCESS && (reference_low | reference_high) != 0) {
        const std::uint32_t increment = Register(nic, kIncrement);
        Check((increment & kIncrementValue) != 0, "an increment of 0 written");
        Check((increment & kIncrementWritten) != 0, "an increment written without its bit");
      }
      break;
    }
    case 7: {
      const std::uint32_t low = in.Word();
      const std::uint32_t high = in.Word();
      if (HwlAdjustSystemTime(adapter, low, high) != HWL_SUCCESS || IsDorran(adapter)) break;
      // The magnitude with unsigned arithmetic: the most negative delta has one.
      const bool negative = (high & kSign) != 0;
      const std::uint64_t delta = std::uint64_t{high} << 32 | low;
      const std::uint64_t magnitude = negative ? 0 - delta : delta;
      if (Lan10gIsOrvikOrLater(adapter->MacType)) {
        if (magnitude < kOneWordLimit && magnitude != 0) {
          Check(Register(nic, kAdjustLow) == (static_cast<std::uint32_t>(magnitude) | (negative ? kSign : 0)),
                "a small step not in the one adjustment word");
        }
      } else {
        // Two words, the high one's bit 31 the sign: the magnitude stops at 63 bits.
        const std::uint64_t step = std::min<std::uint64_t>(magnitude, 0x7FFFFFFFFFFFFFFF);
        Check(Register(nic, kAdjustLow) == static_cast<std::uint32_t>(step) &&
                  Register(nic, kAdjustHigh) == (static_cast<std::uint32_t>(step >> 32) | (negative ? kSign : 0)),
              "an adjustment not as its two words");
      }
      break;
    }
    default:
      (void)HwlTestTimeSync(adapter);
      break;
  }
}

void TxOffloadRecord(HwlAdapter* adapter, Input& in) {
  // The record as its own block of its exact size.
  std::vector<std::uint8_t> record(sizeof(HwlTxOffloadConfiguration));
  for (std::uint8_t& byte : record) byte = in.Byte();
  if (HwlSetTxOffloadConfiguration(adapter, record.data()) != HWL_SUCCESS) return;
  HwlTxOffloadConfiguration stored{};
  Check(HwlGetTxOffloadConfiguration(adapter, &stored) == HWL_SUCCESS, "the offload record unread");
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&stored);
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (i == offsetof(HwlTxOffloadConfiguration, Changed)) continue;
    Check(bytes[i] == record[i], "the offload record not stored as given");
  }
}

void Run(HwlAdapter* adapter, sim::Lan10g& nic, Input& in) {
  while (in.more()) {
    switch (in.Byte() % 17) {
      case 0:
        SaTable(adapter, nic, in);
        break;
      case 1:
        FilterTable<HwlTupleFilterConfiguration, HwlTupleFilter>(adapter, in, &HwlAdapter::TupleFilterConfiguration, 1,
                                                                 128, HwlSetTupleFilterConfiguration);
        break;
      case 2:
        FilterTable<HwlFlowDirectorConfiguration, HwlFlowDirectorFilter>(
            adapter, in, &HwlAdapter::FlowDirectorConfiguration, 2, kMostGivenFlows, HwlSetFlowDirectorConfiguration);
        break;
      case 3:
        TimeRecord(adapter, in);
        break;
      case 4:
        WiresafeRecord(adapter, in);
        break;
      case 5:
        Defaults(adapter, in);
        break;
      case 6:
        Switch(adapter, in);
        break;
      case 7:
        SetUp(adapter, in);
        break;
      case 8:
        SaQueries(adapter);
        FilterCounts(adapter);
        break;
      case 9:
        Bcn(adapter, in);
        break;
      case 10:
        Fcoe(adapter, in);
        break;
      case 11:
        Manageability(adapter, in);
        break;
      case 12:
        VlanAndWakeUp(adapter, in);
        break;
      case 13:
        PhysicalLayer(adapter, nic, in);
        break;
      case 14:
        TimeSlots(adapter, nic, in);
        break;
      case 15:
        TxOffloadRecord(adapter, in);
        break;
      default: {
        const std::uint32_t offset = kRegisters[in.Byte() % std::size(kRegisters)];
        const std::uint32_t value = in.Word();
        if (nic.registers.Holds(offset)) nic.registers.Set(offset, value);  // a generation may lack it
        break;
      }
    }
    CheckIpsecTables(nic);
  }
}

// A controller of each generation and its adapter, opened at the
// generation's first input and kept for the run: an open costs more than
// many inputs. After an input the library's tables and any rings a reset
// took go, and the adapter, its context and queue records and the
// registers are put back as the open left them.
class Device {
 public:
  static Device& Of(std::size_t generation) {
    static Device* devices[std::size(kDeviceIds)] = {};
    if (devices[generation] == nullptr) devices[generation] = new Device(fuzz::RunMachine::Get(), generation);
    return *devices[generation];
  }
  sim::Lan10g& nic() { return controller_.nic(); }
  HwlAdapter* adapter() const { return adapter_; }

  // The device's stuck roads an input asks for.
  void Set(std::uint8_t settings) {
    constexpr std::optional<std::uint32_t> kCommandReads[] = {0, 1, 3, std::nullopt};
    nic().ipsec_command_reads = kCommandReads[(settings >> 4) & 3];
    if (sim::Lan10gFlowDirector* flow_director = nic().flow_director()) {
      if ((settings & 0x4) != 0) flow_director->busy_reads = std::nullopt;
      if ((settings & 0x8) != 0) flow_director->init_us = std::nullopt;
    }
  }

  void Reset() {
    _HwlFreeConfigurationRecords(adapter_);
    // A reset (the five-tuple switch's) selects queue 0, which takes its
    // rings and the pool; the open left none.
    (void)_HwlLan10gFreeTransmitResources(adapter_);  // nothing to free is no failure
    (void)_HwlLan10gFreeReceiveResources(adapter_);   // always 0
    kept_.PutBack();
    nic().registers.Restore(registers_);
    nic().rings().Reset();
    if (sim::Lan10gFlowDirector* flow_director = nic().flow_director()) {
      flow_director->Reset();
      flow_director->busy_reads = 0;
      flow_director->init_us = 0;
    }
    // A clock of its own from time 0, at the model's usual tick: an input's
    // times depend on it alone.
    (void)nic().UseTimeSync(kClockTickNs);  // none on a dorran
    nic().ipsec_tables.clear();             // what the last input programmed
    nic().ipsec_command_reads = command_reads_;
  }

 private:
  Device(fuzz::RunMachine& run, std::size_t generation)
      : controller_(run, kFirstBus, static_cast<std::uint32_t>(generation), kDeviceIds[generation], 1),
        // Opened without the offload defaults: an input stores the ones it wants.
        adapter_(controller_.Open(0)) {
    Lan10gAdapterContext* context = Lan10gContext(adapter_);
    Check(context != nullptr, "no context");
    Check(adapter_->IpsecConfiguration.SaTable == nullptr &&
              adapter_->TupleFilterConfiguration.FilterTable == nullptr &&
              adapter_->FlowDirectorConfiguration.FilterTable == nullptr,
          "tables at the open");
    kept_.Keep(adapter_, sizeof(*adapter_));
    kept_.Keep(context, sizeof(*context));
    kept_.Keep(context->TxQueues, context->TxQueueCount * sizeof(Lan10gTxQueue));
    kept_.Keep(context->RxQueues, context->RxQueueCount * sizeof(Lan10gRxQueue));
    registers_ = nic().registers.Values();
    command_reads_ = nic().ipsec_command_reads;
    run.Keep();
  }

  fuzz::Lan10gRunController controller_;
  HwlAdapter* adapter_;
  fuzz::KeptBytes kept_;
  std::vector<std::uint64_t> registers_;
  std::optional<std::uint32_t> command_reads_;
};

// A command that never completes is given up after two polls (the poll
// loop still goes round), not the hardware's count: 10000 for each of the
// thousands of IPsec table commands an SA takes, 10 for each flow-director
// command and for its table's initialisation. An IPsec command that
// completes late is polled past the 3 reads an input may ask for. Each poll
// waits, and the waits cost most of such an input. The counts are put back
// after the input.
class ShortPolls {
 public:
  ShortPolls(sim::Lan10g& nic, std::uint8_t settings) {
    gLan10gModulePolls.IpsecCommand = nic.ipsec_command_reads ? kLatePolls : kNeverPolls;
    if (nic.flow_director() == nullptr) return;  // the settings' bits 2-3 are a velnik's
    if ((settings & 0x4) != 0) lan10g_polls.fdir_command = kNeverPolls;
    if ((settings & 0x8) != 0) lan10g_polls.fdir_init_done = kNeverPolls;
  }
  ~ShortPolls() {
    gLan10gModulePolls = module_;
    lan10g_polls = shared_;
  }
  ShortPolls(const ShortPolls&) = delete;
  ShortPolls& operator=(const ShortPolls&) = delete;

 private:
  static constexpr std::uint32_t kNeverPolls = 2;
  static constexpr std::uint32_t kLatePolls = 4;
  const Lan10gModulePollCounts module_ = gLan10gModulePolls;
  const lan10g_poll_counts shared_ = lan10g_polls;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Device& device = Device::Of(data[0] & 0x3);
  fuzz::RunMachine::Get().BeginInput();
  device.Set(data[0]);
  const ShortPolls polls(device.nic(), data[0]);
  // The manageability filters take values from the run-time generator: the
  // same input gives the same values.
  std::srand(1);
  Input in(data + 1, size - 1);
  Run(device.adapter(), device.nic(), in);
  device.Reset();
  fuzz::RunMachine::Get().CheckNothingLeftOnRun();
  return 0;
}
