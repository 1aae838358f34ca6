// The offload filters of the later MACs as a caller sets them up: the filter
// counts, five-tuple filters from the library's table (programmed,
// skipped, cleared), their default record, the congestion-notification
// EtherType filter, the flow director in both modes, FCoE, the
// manageability filters, double VLAN and the wake-up registers; dorran has
// none of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapters/module3/lan10g_i_offload_filters.h"
#include "hwl.h"
#include "hwl_features.h"
#include "sim/devices/lan10g/lan10g_flow_director.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kTupleSource = 0xE000, kTupleDestination = 0xE200, kTuplePorts = 0xE400;
constexpr std::uint32_t kTupleControl = 0xE600, kTupleQueue = 0xE800;
constexpr std::uint32_t kTupleRegisters[] = {kTupleSource, kTupleDestination, kTuplePorts, kTupleControl};
constexpr std::uint32_t kQueueField = 0x7Fu << 21;

// A five-tuple table entry as the module reads it.
struct Tuple {
  std::uint32_t source;
  std::uint32_t destination;
  std::uint16_t port_a;
  std::uint16_t port_b;
  std::uint8_t protocol;
  std::uint8_t queue;
  std::uint8_t mask;
  std::uint8_t priority;
  std::uint8_t pool;
  std::uint8_t remove;
  std::uint8_t reserved[2];
};
static_assert(sizeof(Tuple) == sizeof(HwlTupleFilter));

// A flow-director table entry as the module reads it.
struct Flow {
  std::uint8_t reserved1[16];
  std::uint32_t second_address;
  std::uint8_t reserved2[12];
  std::uint32_t first_address;
  std::uint16_t port_a;
  std::uint16_t port_b;
  std::uint16_t flex_bytes;
  std::uint8_t reserved3;
  std::uint8_t kind;
  std::uint8_t queue;
  std::uint8_t reserved4;
  std::uint8_t action;
  std::uint8_t reserved5;
};
static_assert(sizeof(Flow) == sizeof(HwlFlowDirectorFilter));

class Lan10gTupleFilters : public Lan10gControllerTest {
 protected:
  void Start(std::uint16_t device_id, std::uint32_t flags = 0) {
    Fit(device_id);
    Open(flags);
  }

  // The library's five-tuple record, from a whole table of entries.
  void SetTuples(const std::vector<Tuple>& entries, bool clear_all) {
    std::vector<HwlTupleFilter> table(HwlGetFilterCount(adapter_, 1));
    std::memcpy(table.data(), entries.data(), entries.size() * sizeof(Tuple));
    HwlTupleFilterConfiguration record{};
    record.FilterTable = table.data();
    record.Settings[2] = clear_all ? 1 : 0;
    ASSERT_EQ(HwlSetTupleFilterConfiguration(adapter_, &record, 1), HWL_SUCCESS);
  }
  void SetFlows(const std::vector<std::pair<std::uint32_t, Flow>>& entries, bool perfect, bool reinitialise = false) {
    std::vector<HwlFlowDirectorFilter> table(HwlGetFilterCount(adapter_, 2));
    for (const auto& [index, flow] : entries) std::memcpy(&table.at(index), &flow, sizeof(flow));
    HwlFlowDirectorConfiguration record{};
    record.FilterTable = table.data();
    record.Settings[0] = perfect ? 1 : 0;
    record.Settings[3] = reinitialise ? 1 : 0;
    ASSERT_EQ(HwlSetFlowDirectorConfiguration(adapter_, &record, 1), HWL_SUCCESS);
  }

  std::vector<Write> Writes() const {
    std::vector<Write> writes;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write) writes.push_back({access.offset, static_cast<std::uint32_t>(access.value)});
    }
    return writes;
  }
  bool Written(std::uint32_t offset) const {
    for (const Write& write : Writes()) {
      if (write.offset == offset) return true;
    }
    return false;
  }
  void Preset(std::uint32_t offset, std::uint32_t value) { nic_->registers.Set(offset, value); }
};

TEST_F(Lan10gTupleFilters, FilterCountsByKindAndGeneration) {
  struct Case {
    std::uint16_t device;
    std::uint32_t kind;
    std::uint32_t count;
  };
  const Case cases[] = {{kVelnik, 0, 8}, {kVelnik, 1, 128}, {kVelnik, 2, 8191}, {kVelnik, 3, 0},
                        {kDorran, 0, 0}, {kDorran, 1, 0},   {kDorran, 2, 0}};
  std::uint16_t open = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device << " kind " << c.kind);
    if (c.device != open) Start(c.device);
    open = c.device;
    EXPECT_EQ(HwlGetFilterCount(adapter_, c.kind), c.count);
  }
}

// Entry 0 and the last are programmed, byte-swapped where the hardware
// wants it; an entry with source address 0 keeps what its registers held;
// one marked for removal is cleared, its queue register keeping its other
// bits; fields wider than their bits do not spill into their neighbours.
// With clear-all the skipped entry is cleared too; disabling clears all.
TEST_F(Lan10gTupleFilters, EntriesAreProgrammedSkippedOrCleared) {
  Start(kVelnik);
  constexpr std::uint32_t kOtherBits = 0x0000001F;
  for (const std::uint32_t i : {0u, 1u, 2u, 3u, 127u}) {
    for (const std::uint32_t base : kTupleRegisters) Preset(base + 4 * i, 0xA5A50000 | i);
    Preset(kTupleQueue + 4 * i, kOtherBits | kQueueField);
  }
  std::vector<Tuple> entries(128);
  entries[0] = {.source = 0xC0A80001, .destination = 0xC0A80002, .port_a = 0x1234, .port_b = 0x5678,
                .protocol = 1, .queue = 5, .mask = 0x1F, .priority = 3, .pool = 1, .remove = 0, .reserved = {}};
  entries[1] = {.source = 0, .destination = 7, .port_a = 7, .port_b = 7, .protocol = 1, .queue = 7, .mask = 0,
                .priority = 0, .pool = 0, .remove = 0, .reserved = {}};
  entries[2] = {.source = 9, .destination = 9, .port_a = 9, .port_b = 9, .protocol = 0, .queue = 9, .mask = 0,
                .priority = 0, .pool = 0, .remove = 1, .reserved = {}};
  entries[3] = {.source = 1, .destination = 2, .port_a = 3, .port_b = 4, .protocol = 0xFF, .queue = 0xFF,
                .mask = 0xFF, .priority = 0xFF, .pool = 2, .remove = 0, .reserved = {}};
  entries[127] = {.source = 0x0A000001, .destination = 0, .port_a = 0, .port_b = 0, .protocol = 2, .queue = 127,
                  .mask = 0, .priority = 7, .pool = 0, .remove = 0, .reserved = {}};
  SetTuples(entries, false);
  ASSERT_EQ(_HwlLan10gSetupTupleFilters(adapter_, true), HWL_SUCCESS);

  EXPECT_EQ(Register(kTupleSource), 0x0100A8C0u);
  EXPECT_EQ(Register(kTupleDestination), 0x0200A8C0u);
  EXPECT_EQ(Register(kTuplePorts), 0x78563412u);
  EXPECT_EQ(Register(kTupleControl), 1u | 3u << 2 | 0x1Fu << 25 | 1u << 30 | 1u << 31);
  EXPECT_EQ(Register(kTupleQueue), kOtherBits | 5u << 21);
  for (const std::uint32_t base : kTupleRegisters) EXPECT_EQ(Register(base + 4), 0xA5A50001u) << "skipped";
  EXPECT_EQ(Register(kTupleQueue + 4), kOtherBits | kQueueField);
  for (const std::uint32_t base : kTupleRegisters) EXPECT_EQ(Register(base + 8), 0u) << "removed";
  EXPECT_EQ(Register(kTupleQueue + 8), kOtherBits);
  EXPECT_EQ(Register(kTupleControl + 12), 3u | 7u << 2 | 0x1Fu << 25 | 1u << 30) << "no stray bits, pool flag not 1";
  EXPECT_EQ(Register(kTupleQueue + 12), kOtherBits | kQueueField);
  EXPECT_EQ(Register(kTupleSource + 4 * 127), 0x0100000Au) << "the last entry";
  EXPECT_EQ(Register(kTupleControl + 4 * 127), 2u | 7u << 2 | 1u << 30);
  EXPECT_EQ(Register(kTupleQueue + 4 * 127), kOtherBits | 127u << 21);

  SetTuples(entries, true);
  ASSERT_EQ(_HwlLan10gSetupTupleFilters(adapter_, true), HWL_SUCCESS);
  for (const std::uint32_t base : kTupleRegisters) EXPECT_EQ(Register(base + 4), 0u) << "cleared with all";
  EXPECT_EQ(Register(kTupleQueue + 4), kOtherBits);
  EXPECT_EQ(Register(kTupleSource), 0x0100A8C0u) << "programmed again";

  ASSERT_EQ(_HwlLan10gSetupTupleFilters(adapter_, false), HWL_SUCCESS);
  for (const std::uint32_t i : {0u, 127u}) {
    for (const std::uint32_t base : kTupleRegisters) EXPECT_EQ(Register(base + 4 * i), 0u);
    EXPECT_EQ(Register(kTupleQueue + 4 * i), kOtherBits);
  }
}

// Opened without the library owning it, an adapter has no tables: enabling
// either filter kind fails and writes nothing.
TEST_F(Lan10gTupleFilters, EnablingWithoutATableFailsAndProgramsNothing) {
  Start(kVelnik);
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlLan10gSetupTupleFilters(adapter_, true), status::kInitializationFailed);
  EXPECT_EQ(_HwlLan10gSetupFlowDirectorFilters(adapter_, true), status::kInitializationFailed);
  EXPECT_EQ(Writes(), std::vector<Write>{});
}

// An owned adapter gets the default record: clear-all, one entry marked
// for removal, the library's generated test filters; enabled, it clears
// every filter and programs none. Released, the adapter gives both filter
// tables back.
TEST_F(Lan10gTupleFilters, DefaultRecordClearsEveryFilter) {
  Start(kVelnik, kOwned);
  const HwlTupleFilterConfiguration& record = adapter_->TupleFilterConfiguration;
  ASSERT_NE(record.FilterTable, nullptr);
  EXPECT_EQ(record.Settings[2], 1);
  Tuple first{};
  std::memcpy(&first, &record.FilterTable[0], sizeof(first));
  EXPECT_EQ(first.source, 20u);
  EXPECT_EQ(first.destination, 21u);
  EXPECT_EQ(first.port_a, 20);
  EXPECT_EQ(first.port_b, 21);
  EXPECT_EQ(first.protocol, 0);
  EXPECT_EQ(first.queue, 1);
  EXPECT_EQ(first.mask, 0);
  EXPECT_EQ(first.priority, 1);
  EXPECT_EQ(first.pool, 1);
  EXPECT_EQ(first.remove, 1);
  const HwlTupleFilter zero{};
  EXPECT_EQ(std::memcmp(&record.FilterTable[127], &zero, sizeof(zero)), 0);
  EXPECT_EQ(record.TestFilters[0].FirstValue, 31u) << "generated";

  Preset(kTupleControl, 0x12345678);
  Preset(kTupleSource + 4 * 127, 0x12345678);
  ASSERT_EQ(_HwlLan10gSetupTupleFilters(adapter_, true), HWL_SUCCESS);
  EXPECT_EQ(Register(kTupleControl), 0u);
  EXPECT_EQ(Register(kTupleSource + 4 * 127), 0u);

  SetFlows({}, true);
  Close();
  ExpectNothingHeld();
}

// The feature's EtherType filter with its queue, by EtherType; filter and
// queue indexes fold onto the ones there are. The EtherType register's
// field takes 0x8886 whatever it held. Disabling clears the three
// registers; dorran has no such filter.
TEST_F(Lan10gTupleFilters, BcnFilterProgramsItsEtherTypeFilterAndQueue) {
  Start(kVelnik);
  Preset(0x8B00, 0x12340005);
  Preset(0x4A90, 0x80001200);
  Preset(0xEC04, 0x007F0003);
  ASSERT_EQ(HwlSetupBcn(adapter_, 3, 1, 0x8886, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(0x8B00), 0x88860005u);
  EXPECT_EQ(Register(0x4A90), 0x000012FFu);
  EXPECT_EQ(Register(0x512C), 0x90008886u);
  EXPECT_EQ(Register(0xEC04), 0x80030003u);

  nic_->registers.log.clear();
  const std::uint32_t queue = 200 % HwlGetRxQueueCount(adapter_);
  ASSERT_EQ(HwlSetupBcn(adapter_, 200, 9, 0x0800, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(0x512C), 0x80008886u) << "the EtherType without the BCN bit";
  EXPECT_EQ(Register(0xEC04), 0x80000003u | queue << 16);
  EXPECT_FALSE(Written(0x4A90)) << "nor the BCN registers";
  EXPECT_FALSE(Written(0x8B00));

  ASSERT_EQ(HwlSetupBcn(adapter_, 3, 2, 0x8886, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(0x8B00), 0u);
  EXPECT_EQ(Register(0x4A90), 0u);
  EXPECT_EQ(Register(0x5130), 0u);

  Start(kDorran);
  EXPECT_EQ(HwlSetupBcn(adapter_, 3, 1, 0x8886, 1), status::kNotImplemented);
}

// The feature's set-up turns the control bits on and the EtherType in;
// off, it clears the control bits alone. Dorran refuses it on and accepts it off.
TEST_F(Lan10gTupleFilters, BcnFeatureSwitchesItsControl) {
  Start(kVelnik);
  Preset(0x4A90, 0x800012A0);
  ASSERT_EQ(_HwlLan10gSetupBcn(adapter_, true), HWL_SUCCESS);
  EXPECT_EQ(Register(0x4A90), 0x000012FFu);
  EXPECT_EQ(Register(0x8B00), 0x88860000u);
  ASSERT_EQ(_HwlLan10gSetupBcn(adapter_, false), HWL_SUCCESS);
  EXPECT_EQ(Register(0x4A90), 0x00001200u);

  Start(kDorran);
  EXPECT_EQ(_HwlLan10gSetupBcn(adapter_, true), status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(_HwlLan10gSetupBcn(adapter_, false), HWL_SUCCESS);
}

Flow TcpFlow(std::uint8_t queue, std::uint8_t action) {
  Flow flow{};
  flow.second_address = 0x0A000501;
  flow.first_address = 0x0A000002;
  flow.port_a = 0x0405;
  flow.port_b = 80;
  flow.kind = 0;
  flow.queue = queue;
  flow.action = action;
  return flow;
}

// The hash words of the add and remove commands written.
std::vector<std::uint32_t> CommandHashes(const sim::RegisterLog& log, std::uint32_t command) {
  std::vector<std::uint32_t> hashes;
  std::uint32_t hash = 0;
  for (const sim::RegisterAccess& access : log) {
    if (!access.write) continue;
    if (access.offset == sim::lan10g::kFdirHash) hash = static_cast<std::uint32_t>(access.value);
    if (access.offset == sim::lan10g::kFdirCommand && (access.value & 0x3) == command) hashes.push_back(hash);
  }
  return hashes;
}

// In each mode an added flow is in the table with its queue and flow type;
// entries without an address, of an unknown kind or at the table's end are
// walked without harm; a removal names the hash word the add used; a
// re-initialisation empties the table first; disabling empties it.
TEST_F(Lan10gTupleFilters, FlowDirectorAddsAndRemovesInBothModes) {
  Start(kVelnik);
  sim::Lan10gFlowDirector& fdir = *nic_->flow_director();
  Flow unknown = TcpFlow(6, 0);
  unknown.kind = 3;
  Flow no_address = TcpFlow(7, 0);
  no_address.second_address = 0;
  for (const bool perfect : {true, false}) {
    SCOPED_TRACE(perfect ? "perfect" : "signature");
    SetFlows({{0, TcpFlow(5, 0)}, {1, unknown}, {2, no_address}, {8190, TcpFlow(9, 0)}}, perfect);
    nic_->registers.log.clear();
    ASSERT_EQ(_HwlLan10gSetupFlowDirectorFilters(adapter_, true), HWL_SUCCESS);
    const std::uint32_t flow_type = 2;
    std::vector<std::uint32_t> queues;
    for (const auto& [hash, filter] : fdir.filters()) {
      EXPECT_EQ((filter.command >> 5) & 0x7, flow_type);
      queues.push_back((filter.command >> 16) & 0x7F);
    }
    // Signature filters of one flow share their hash word: the last add holds it.
    const std::vector<std::uint32_t> expected = perfect ? std::vector<std::uint32_t>{5, 9} : std::vector<std::uint32_t>{9};
    EXPECT_EQ(queues, expected);
    const std::vector<std::uint32_t> added = CommandHashes(nic_->registers.log, 1);
    ASSERT_EQ(added.size(), 2u);
    if (perfect) EXPECT_EQ(added[1] >> 16, 8190u) << "the soft index";

    SetFlows({{0, TcpFlow(5, 1)}}, perfect, true);
    nic_->registers.log.clear();
    ASSERT_EQ(_HwlLan10gSetupFlowDirectorFilters(adapter_, true), HWL_SUCCESS);
    EXPECT_EQ(CommandHashes(nic_->registers.log, 2), std::vector<std::uint32_t>{added[0]});
    EXPECT_TRUE(fdir.filters().empty());
  }
  SetFlows({{0, TcpFlow(5, 0)}}, true);
  ASSERT_EQ(_HwlLan10gSetupFlowDirectorFilters(adapter_, true), HWL_SUCCESS);
  ASSERT_EQ(fdir.filters().size(), 1u);
  ASSERT_EQ(_HwlLan10gSetupFlowDirectorFilters(adapter_, false), HWL_SUCCESS);
  EXPECT_TRUE(fdir.filters().empty());

  Start(kDorran);
  EXPECT_EQ(_HwlLan10gSetupFlowDirectorFilters(adapter_, true), status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(_HwlLan10gSetupFlowDirectorFilters(adapter_, false), HWL_SUCCESS);
}

TEST_F(Lan10gTupleFilters, FcoeFilteringOnAndOffAndItsTest) {
  Start(kVelnik);
  Preset(0xEC08, 0x84000123);
  Preset(0xED00, 0x2);
  ASSERT_EQ(HwlEnableRxFcoeFiltering(adapter_, 1), HWL_SUCCESS);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Register(0xED10 + 4 * i), i);
  EXPECT_EQ(Register(0x5130), 0x88008906u);
  EXPECT_EQ(Register(0xEC08), 0x00000123u);
  EXPECT_EQ(Register(0xED00), 1u);

  Preset(0x5130, 0xFFFFFFFF);
  Preset(0xED00, 0x3);
  ASSERT_EQ(HwlEnableRxFcoeFiltering(adapter_, 0), HWL_SUCCESS);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Register(0xED10 + 4 * i), 0u);
  EXPECT_EQ(Register(0x5130), 0x77FF76F9u);
  EXPECT_EQ(Register(0xED00), 0x2u);

  ASSERT_EQ(HwlTestFcoe(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(0xED00), 3u);
  ASSERT_EQ(HwlTestFcoe(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(0xED00), 1u);
}

// The three filters go off, then the lowest requested one comes on with
// values in its ranges; off, they only go off. Each filter's place is
// given to any out the caller passes.
TEST_F(Lan10gTupleFilters, ManageabilityFiltersTakeTheLowestRequestedBit) {
  Start(kVelnik);
  struct Case {
    const char* name;
    std::uint32_t requested;
    bool enable;
    std::vector<std::uint32_t> written;  // in order
  };
  const Case cases[] = {
      {"28", 0x10000000, true, {0x5B84, 0x5B8C, 0x5B04, 0x5B80, 0x5B84}},
      {"28 and 29: only 28's", 0x30000000, true, {0x5B84, 0x5B8C, 0x5B04, 0x5B80, 0x5B84}},
      {"29", 0x20000000, true, {0x5B84, 0x5B8C, 0x5B04, 0x5B88, 0x5B8C}},
      {"30", 0x40000000, true, {0x5B84, 0x5B8C, 0x5B04, 0x5B00, 0x5B04}},
      {"off", 0x70000000, false, {0x5B84, 0x5B8C, 0x5B04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned seed = 1; seed <= 16; ++seed) {
      std::srand(seed);
      nic_->registers.log.clear();
      ASSERT_EQ(_HwlLan10gSetupManageabilityFilters(adapter_, c.requested, c.enable), HWL_SUCCESS);
      const std::vector<Write> writes = Writes();
      std::vector<std::uint32_t> offsets;
      for (const Write& write : writes) offsets.push_back(write.offset);
      ASSERT_EQ(offsets, c.written);
      for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(writes[n].value, 0x7FFFFFFFu);
      if (!c.enable) continue;
      const std::uint32_t first = writes[3].value;
      const std::uint32_t second = writes[4].value;
      const std::uint32_t bits = c.requested & 0x70000000;
      switch (bits & (~bits + 1)) {  // the lowest
        case 0x10000000:
          EXPECT_EQ(first & ~(0x1Fu << 18), 0u);
          EXPECT_GE(first >> 18, 2u);
          EXPECT_EQ(second, 0x80008909u);
          break;
        case 0x20000000:
          EXPECT_EQ(first, 1u);
          EXPECT_EQ(second & ~(0xFu << 19), 0x80003263u);
          EXPECT_GE((second >> 19) & 0xF, 1u);
          break;
        default:
          EXPECT_EQ(first & ~(0x1Fu << 18 | 0x3u << 16), 0u);
          EXPECT_GE(first >> 18, 2u);
          EXPECT_LE(first >> 18, 29u);
          EXPECT_EQ(second, 0x80000000u);
      }
    }
  }

  std::uint32_t first = 0, second = 0, positions[3] = {9, 9, 9};
  ASSERT_EQ(HwlGetManageabilityFilter(adapter_, 30, &first, &second, &positions[0], &positions[1],
                                      &positions[2]),
            HWL_SUCCESS);
  EXPECT_EQ(first, 0x5B00u);
  EXPECT_EQ(second, 0x5B04u);
  EXPECT_EQ(std::vector<std::uint32_t>(positions, positions + 3), (std::vector<std::uint32_t>{18, 16, 17}));
  positions[1] = 9;
  ASSERT_EQ(HwlGetManageabilityFilter(adapter_, 29, nullptr, &second, &positions[0], &positions[1], nullptr),
            HWL_SUCCESS);
  EXPECT_EQ(second, 0x5B8Cu);
  EXPECT_EQ(positions[0], 19u);
  EXPECT_EQ(positions[1], 9u) << "bit 29's filter has one field";
  EXPECT_EQ(HwlGetManageabilityFilter(adapter_, 0x10000000, &first, nullptr, nullptr, nullptr, nullptr),
            HWL_INVALID_PARAMETER);

  // Bit 30's registers, each written only when it changes.
  Preset(0x5B00, 0x11);
  Preset(0x5B04, 0x22);
  nic_->registers.log.clear();
  ASSERT_EQ(HwlSetManageabilityFilter(adapter_, 0x11, 0x33), HWL_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x5B04, 0x33}}));
}

// Both bits change together, the DMA register first; as they stand, nothing
// is written.
TEST_F(Lan10gTupleFilters, DoubleVlanSetsBothBitsInOrder) {
  Start(kVelnik);
  const std::uint32_t dma = Register(0x4A80) & ~0x8u;
  const std::uint32_t extended = Register(0x18) & ~(1u << 26);
  Preset(0x4A80, dma | 0x8);  // half on
  Preset(0x18, extended);
  nic_->registers.log.clear();
  ASSERT_EQ(HwlSetDoubleVlan(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x4A80, dma | 0x8}, {0x18, extended | 1u << 26}}));
  nic_->registers.log.clear();
  ASSERT_EQ(HwlSetDoubleVlan(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(Writes(), std::vector<Write>{});
  ASSERT_EQ(HwlSetDoubleVlan(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{0x4A80, dma}, {0x18, extended}}));
}

TEST_F(Lan10gTupleFilters, WakeUpFiltersAndStatus) {
  Start(kVelnik);
  ASSERT_EQ(HwlSetWakeUpFilters(adapter_, 0x55), HWL_SUCCESS);
  EXPECT_EQ(Register(0x5808), 0x55u);
  Preset(0x5810, 0x3);
  std::uint32_t status = 0;
  ASSERT_EQ(HwlGetWakeUpStatus(adapter_, &status), HWL_SUCCESS);
  EXPECT_EQ(status, 0x3u);
  ASSERT_EQ(HwlClearWakeUpStatus(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Register(0x5810), 0u);
  EXPECT_EQ(HwlGetWakeUpStatus(adapter_, nullptr), HWL_INVALID_PARAMETER);
}

}  // namespace
}  // namespace lan10g_test
