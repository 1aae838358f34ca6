// The velnik flow director: the hashes against values worked out by hand
// from the algorithm, the filter commands, the input mask, the table's
// set-up and re-initialisation, and a filter's removal, at register level.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_velnik_fdir.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kStatistics[] = {LAN10G_FDIRLEN, LAN10G_FDIRUSTAT, LAN10G_FDIRFSTAT, LAN10G_FDIRMATCH,
                                         LAN10G_FDIRMISS};

class VelnikFlowDirector : public ChipTest {
 protected:
  VelnikFlowDirector() {
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    UseFdir();
  }
  ~VelnikFlowDirector() override { HwlResetTraceState(); }

  // The diagnostic lines, each without its function's name.
  Lines Diag() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.rfind("00000040 ", 0) == 0) lines.push_back(line.substr(line.find(": ") + 2));
    }
    return lines;
  }

  // A velnik whose register file also holds the flow director's registers,
  // with these changes; the log and the trace empty.
  void UseFdir(std::span<const sim::RegisterChange> changes = {}) {
    std::vector<sim::Register> table = ChipRegisters();
    for (const std::uint32_t offset :
         {LAN10G_FDIRCTRL, LAN10G_FDIRCMD, LAN10G_FDIRHASH, LAN10G_FDIRFREE, LAN10G_FDIRSIPv6, LAN10G_FDIRIPDA,
          LAN10G_FDIRPORT, LAN10G_FDIRVLAN, LAN10G_FDIRM, LAN10G_FDIRSIP4M, LAN10G_FDIRDIP4M, LAN10G_FDIRTCPM,
          LAN10G_FDIRUDPM, LAN10G_FDIRHKEY, LAN10G_FDIRSKEY}) {
      table.push_back({.name = "flow director", .offset = offset, .width = 4});
    }
    for (const std::uint32_t offset : kStatistics) {
      table.push_back({.name = "flow director statistics", .offset = offset, .width = 4, .read_clears = 0xFFFFFFFF});
    }
    mac_ = std::make_unique<sim::RegisterFile>(machine_.clock, 0x20000, table, changes);
    State().window = test::RegisterWindow(*mac_);
    NewContext(kVelnik);
    (void)lan10g_init_shared_code(&hw_);  // the ID is the family's
    mac_->log.clear();
    ClearTrace();
    start_ = machine_.clock.Now();
  }
};

// The table reports itself initialised this long after a control write.
sim::RegisterChange TableReadyAfter(std::uint64_t us) {
  return {.trigger = LAN10G_FDIRCTRL,
          .trigger_bits = 0xFFFFFFFF,
          .target = LAN10G_FDIRCTRL,
          .bits = LAN10G_FDIRCTRL_INIT_DONE,
          .set = true,
          .after_us = us};
}

// The flow the perfect-filter cases use: type 1, 10.0.0.1 to 11.0.0.2,
// ports 0x901F and 0x5000 (network order in the record).
lan10g_fdir_input Flow() {
  lan10g_fdir_input input{};
  input.flow_type = 1;
  input.ip_a[0] = 0x0100000A;
  input.ip_b[0] = 0x0200000B;
  input.port_a = 0x1F90;
  input.port_b = 0x0050;
  return input;
}
// Every bit of the flow's fields matched, VLAN and flexible bytes ignored.
lan10g_fdir_input FullMask() {
  lan10g_fdir_input mask{};
  mask.ip_a[0] = mask.ip_b[0] = 0xFFFFFFFF;
  mask.port_a = mask.port_b = 0xFFFF;
  return mask;
}

TEST_F(VelnikFlowDirector, SignatureHashMatchesTheAlgorithm) {
  struct Case {
    std::uint32_t stream, common, hash;
  };
  const Case cases[] = {
      {0, 0, 0},  // two zero words hash to 0
      {0x00000100, 0, 0x35096529},
      {0x00000600, 0x0A000001, 0x491E4850},
      {0x00060000, 0x0100000A, 0x24405F61},  // the same words byte-swapped hash otherwise
      {0x00000100, 0x12345678, 0x2A0B0E99},
      {0, 0x78563412, 0x6BBF6E7A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    EXPECT_EQ(lan10g_fdir_compute_signature_hash_velnik(c.stream, c.common), c.hash);
  }
}

TEST_F(VelnikFlowDirector, SignatureFilterTakesValidFlowTypesOnly) {
  for (std::uint32_t type = 0; type < 9; ++type) {
    SCOPED_TRACE(type);
    UseFdir();
    // Bytes 0, 2 and 3 of the stream word are not hashed.
    const std::int32_t status = lan10g_fdir_add_signature_filter_velnik(&hw_, 0xABCD0011u | type << 8,
                                                                        0x0A000001, 9);
    if (type == 0 || type == 4 || type == 8) {
      EXPECT_EQ(status, LAN10G_ERR_CONFIG);
      EXPECT_EQ(Diag(), (Lines{" Error on flow type input\n"}));
      EXPECT_TRUE(WritesOnly().empty());
      continue;
    }
    EXPECT_EQ(status, LAN10G_SUCCESS);
    const std::uint32_t hash = lan10g_fdir_compute_signature_hash_velnik(type << 8, 0x0A000001);
    EXPECT_EQ(WritesOnly(), (Lines{Write(LAN10G_FDIRHASH, hash), Write(LAN10G_FDIRCMD, 0x00098809 | type << 5)}));
  }
}

TEST_F(VelnikFlowDirector, InputMaskBuildsItsValueOrRefusesWhole) {
  struct Case {
    const char* name;
    std::uint8_t vm_pool, flow_type;
    std::uint16_t vlan, port_a, port_b, flex, bucket_hash;
    std::int32_t status;
    std::uint32_t m;
    const char* message;
  };
  const Case cases[] = {
      {"nothing matched", 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, nullptr},
      {"pool matched", 0x7F, 3, 0, 0, 0, 0, 0, 0, 0x33, nullptr},
      {"pool bit 7 ignored", 0xFF, 3, 0, 0, 0, 0, 0, 0, 0x33, nullptr},
      {"VLAN id only", 0, 3, 0xFF0F, 0, 0, 0, 0, 0, 0x36, nullptr},
      {"VLAN priority only", 0, 3, 0x00E0, 0, 0, 0, 0, 0, 0x35, nullptr},
      {"whole VLAN adds nothing", 0, 3, 0xFFFF, 0, 0, 0, 0, 0, 0x34, nullptr},
      {"flexible bytes matched", 0, 3, 0, 0, 0, 0xFFFF, 0, 0, 0x27, nullptr},
      {"ports matched", 0, 3, 0, 0x0100, 0x0300, 0, 0, 0, 0x37, nullptr},
      {"bucket hash only traced", 0, 3, 0, 0, 0, 0, 5, 0, 0x37, " bucket hash should always be 0 in mask\n"},
      {"part of the pool", 0x10, 3, 0, 0, 0, 0, 0, LAN10G_ERR_CONFIG, 0, " Error on vm pool mask\n"},
      {"part of the kind", 0, 1, 0, 0, 0, 0, 0, LAN10G_ERR_CONFIG, 0, " Error on flow type mask\n"},
      {"ports without a kind", 0, 4, 0, 0xFFFF, 0, 0, 0, LAN10G_ERR_CONFIG, 0, " Error on src/dst port mask\n"},
      {"part of the VLAN id", 0, 3, 0xFF00, 0, 0, 0, 0, LAN10G_ERR_CONFIG, 0, " Error on VLAN mask\n"},
      {"part of the flexible bytes", 0, 3, 0, 0, 0, 0x00FF, 0, LAN10G_ERR_CONFIG, 0,
       " Error on flexible byte mask\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseFdir();
    lan10g_fdir_input mask{};
    mask.vm_pool = c.vm_pool;
    mask.flow_type = c.flow_type;
    mask.vlan_id = c.vlan;
    mask.port_a = c.port_a;
    mask.port_b = c.port_b;
    mask.flex_bytes = c.flex;
    mask.bucket_hash = c.bucket_hash;
    mask.ip_a[0] = 0xFFFF0000;
    mask.ip_b[0] = 0x0000FFFF;
    EXPECT_EQ(lan10g_fdir_set_input_mask_velnik(&hw_, &mask), c.status);
    EXPECT_EQ(Diag(), c.message == nullptr ? Lines{} : Lines{c.message});
    if (c.status != LAN10G_SUCCESS) {
      EXPECT_TRUE(WritesOnly().empty());
      continue;
    }
    // Port bits reversed in each half: 0x0001 -> 0x8000, 0x0003 -> 0xC000.
    const std::uint32_t ports = c.port_a == 0 ? 0xFFFFFFFF : ~0xC0008000u;
    EXPECT_EQ(WritesOnly(), (Lines{Write(LAN10G_FDIRM, c.m), Write(LAN10G_FDIRTCPM, ports),
                                   Write(LAN10G_FDIRUDPM, ports), Write(LAN10G_FDIRDIP4M, 0xFFFF0000),
                                   Write(LAN10G_FDIRSIP4M, 0x0000FFFF)}));
  }
}

TEST_F(VelnikFlowDirector, PerfectFilterMasksTheInputAndWritesTheFilter) {
  for (const std::uint8_t queue : {std::uint8_t{5}, std::uint8_t{127}}) {
    SCOPED_TRACE(queue);
    UseFdir();
    lan10g_fdir_input input = Flow();
    input.vlan_id = 0x3412;  // not matched: masked away
    input.flex_bytes = 0xBEEF;
    input.ip_a[1] = 5;
    lan10g_fdir_input mask = FullMask();
    ASSERT_EQ(lan10g_fdir_add_perfect_filter_velnik(&hw_, &input, &mask, 3, queue), LAN10G_SUCCESS);
    EXPECT_EQ(mask.flow_type, 7);
    EXPECT_EQ(input.vlan_id, 0);
    EXPECT_EQ(input.flex_bytes, 0);
    EXPECT_EQ(input.ip_a[1], 0u);
    EXPECT_EQ(input.bucket_hash, 0x10D7);
    // The drop queue takes the other command base.
    const std::uint32_t command = (queue == 127 ? 0x8A09 : 0x8809) | 1 << 5 | std::uint32_t{queue} << 16;
    EXPECT_EQ(WritesOnly(),
              (Lines{Write(LAN10G_FDIRM, 0x37), Write(LAN10G_FDIRTCPM, 0), Write(LAN10G_FDIRUDPM, 0),
                     Write(LAN10G_FDIRDIP4M, 0), Write(LAN10G_FDIRSIP4M, 0), Write(LAN10G_FDIRIPDA, 0x0200000B),
                     Write(LAN10G_FDIRSIPv6, 0x0100000A), Write(LAN10G_FDIRPORT, 0x5000901F),
                     Write(LAN10G_FDIRVLAN, 0), Write(LAN10G_FDIRHASH, 0x000310D7), Write(LAN10G_FDIRCMD, command)}));
    EXPECT_EQ(Reads(), (std::vector<std::uint32_t>{LAN10G_STATUS}));  // the flush before the command
  }
}

TEST_F(VelnikFlowDirector, PerfectFilterChecksFlowTypeAndPorts) {
  struct Case {
    std::uint8_t type;
    bool ports;
    std::int32_t status;
    std::uint8_t mask_type;  // after the call
    const char* message;
  };
  const Case cases[] = {
      {0, false, LAN10G_SUCCESS, 4, nullptr},
      {4, false, LAN10G_SUCCESS, 4, nullptr},
      {3, false, LAN10G_SUCCESS, 7, nullptr},
      {6, true, LAN10G_SUCCESS, 7, nullptr},
      {0, true, LAN10G_ERR_CONFIG, 0, " Error on src/dst port\n"},
      {7, true, LAN10G_ERR_CONFIG, 0, " Error on src/dst port\n"},
      {8, false, LAN10G_ERR_CONFIG, 0, " Error on flow type input\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    UseFdir();
    lan10g_fdir_input input = Flow();
    input.flow_type = c.type;
    if (!c.ports) input.port_a = input.port_b = 0;
    lan10g_fdir_input mask{};
    EXPECT_EQ(lan10g_fdir_add_perfect_filter_velnik(&hw_, &input, &mask, 1, 2), c.status);
    EXPECT_EQ(mask.flow_type, c.mask_type);
    EXPECT_EQ(Diag(), c.message == nullptr ? Lines{} : Lines{c.message});
    if (c.status != LAN10G_SUCCESS) EXPECT_TRUE(WritesOnly().empty());
  }
  EXPECT_EQ(lan10g_fdir_add_perfect_filter_velnik(&hw_, nullptr, nullptr, 1, 2), LAN10G_ERR_CONFIG);
}

TEST_F(VelnikFlowDirector, PerfectBucketHashOfZeroIsZero) {
  lan10g_fdir_input input{};
  const lan10g_fdir_input mask = FullMask();
  lan10g_fdir_compute_perfect_bucket_hash_velnik(&input, &mask);
  EXPECT_EQ(input.bucket_hash, 0);
}

TEST_F(VelnikFlowDirector, SetUpsProgramBuffersKeysAndControl) {
  ASSERT_EQ(lan10g_init_fdir_signature_velnik(&hw_, 1), LAN10G_SUCCESS);  // 64 KB of headroom
  EXPECT_EQ(Value(LAN10G_RXPBSIZE(0)), 448u << 10);
  EXPECT_EQ(Value(LAN10G_FDIRM), 7u);
  EXPECT_EQ(Value(LAN10G_FDIRHKEY), LAN10G_FDIR_BUCKET_KEY);
  EXPECT_EQ(Value(LAN10G_FDIRSKEY), LAN10G_FDIR_SIGNATURE_KEY);
  EXPECT_EQ(Value(LAN10G_FDIRCTRL), 0x4A060001u);
  UseFdir();
  ASSERT_EQ(lan10g_init_fdir_perfect_velnik(&hw_, 2), LAN10G_SUCCESS);
  EXPECT_EQ(Value(LAN10G_RXPBSIZE(0)), 384u << 10);
  EXPECT_EQ(Value(LAN10G_FDIRM), 0u);
  EXPECT_EQ(Value(LAN10G_FDIRCTRL), 0x4A067F32u);
  // The table never reports ready: ten polls 1 ms apart, traced, no failure.
  EXPECT_EQ(AccessesOf(LAN10G_FDIRCTRL), 11u);
  EXPECT_EQ(ElapsedUs() / 1000, 10u);
  EXPECT_EQ(Diag(), (Lines{"Flow Director poll time exceeded!\n"}));
}

TEST_F(VelnikFlowDirector, EnableStopsPollingOnceTheTableIsReady) {
  const sim::RegisterChange ready[] = {TableReadyAfter(2500)};
  UseFdir(ready);
  lan10g_fdir_enable_velnik(&hw_, 0x10);
  EXPECT_EQ(Accesses(), (Lines{Write(LAN10G_FDIRHKEY, LAN10G_FDIR_BUCKET_KEY),
                               Write(LAN10G_FDIRSKEY, LAN10G_FDIR_SIGNATURE_KEY), Write(LAN10G_FDIRCTRL, 0x10),
                               Read(LAN10G_STATUS), Read(LAN10G_FDIRCTRL), Read(LAN10G_FDIRCTRL),
                               Read(LAN10G_FDIRCTRL), Read(LAN10G_FDIRCTRL)}));
  EXPECT_EQ(ElapsedUs() / 1000, 3u);
  EXPECT_TRUE(Diag().empty());
}

// A packet-buffer size code whose headroom does not fit 32 bits used to wrap
// to no headroom at all; now the buffer set-up refuses it.
TEST_F(VelnikFlowDirector, OversizedHeadroomLeavesTheBuffersAlone) {
  for (const std::uint32_t code : {27u, 31u}) {
    SCOPED_TRACE(code);
    UseFdir();
    mac_->Set(LAN10G_RXPBSIZE(0), 0x1234);
    ASSERT_EQ(lan10g_init_fdir_signature_velnik(&hw_, code), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_RXPBSIZE(0)), 0x1234u);
    EXPECT_EQ(AccessesOf(LAN10G_RXPBSIZE(0)), 0u);
  }
}

TEST_F(VelnikFlowDirector, ReinitClearsTheTableAndItsStatistics) {
  const sim::RegisterChange ready[] = {TableReadyAfter(1000)};
  UseFdir(ready);
  mac_->Set(LAN10G_FDIRCTRL, 0x4A06000B);
  mac_->Set(LAN10G_FDIRCMD, 0x00050000);
  for (const std::uint32_t offset : kStatistics) mac_->Set(offset, 0x55);
  ASSERT_EQ(lan10g_reinit_fdir_tables_velnik(&hw_), LAN10G_SUCCESS);
  const std::string flush = Read(LAN10G_STATUS);
  EXPECT_EQ(Accesses(), (Lines{Read(LAN10G_FDIRCTRL),
                               Read(LAN10G_FDIRCMD),
                               Write(LAN10G_FDIRFREE, 0),
                               flush,
                               Read(LAN10G_FDIRCMD),
                               Write(LAN10G_FDIRCMD, 0x00050100),
                               flush,
                               Read(LAN10G_FDIRCMD),
                               Write(LAN10G_FDIRCMD, 0x00050000),
                               flush,
                               Write(LAN10G_FDIRHASH, 0),
                               flush,
                               Write(LAN10G_FDIRCTRL, 0x4A060003),
                               flush,
                               Read(LAN10G_FDIRCTRL),
                               Read(LAN10G_FDIRCTRL),
                               Read(LAN10G_FDIRUSTAT),
                               Read(LAN10G_FDIRFSTAT),
                               Read(LAN10G_FDIRMATCH),
                               Read(LAN10G_FDIRMISS),
                               Read(LAN10G_FDIRLEN)}));
  for (const std::uint32_t offset : kStatistics) EXPECT_EQ(Value(offset), 0u);
}

TEST_F(VelnikFlowDirector, ReinitFailsOnABusyCommandOrATableNeverReady) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.fdir_init_done = 3;
  mac_->Set(LAN10G_FDIRCMD, 0x1);  // a command still in progress
  EXPECT_EQ(lan10g_reinit_fdir_tables_velnik(&hw_), LAN10G_ERR_FDIR_REINIT_FAILED);
  EXPECT_EQ(Diag(), (Lines{"Flow Director previous command isn't complete, aborting table re-initialization.\n"}));
  EXPECT_TRUE(WritesOnly().empty());
  EXPECT_EQ(AccessesOf(LAN10G_FDIRCMD), 10u);
  EXPECT_NEAR(ElapsedUs(), 100u, 5u);

  UseFdir();
  EXPECT_EQ(lan10g_reinit_fdir_tables_velnik(&hw_), LAN10G_ERR_FDIR_REINIT_FAILED);
  EXPECT_EQ(Diag(), (Lines{"Flow Director Signature poll time exceeded!\n"}));
  EXPECT_EQ(AccessesOf(LAN10G_FDIRLEN), 0u);  // the statistics are left
}

TEST_F(VelnikFlowDirector, EraseRemovesOnlyAStoredFilter) {
  struct Case {
    const char* name;
    std::uint32_t answer;  // the command register once the query is done
    std::uint32_t busy_reads;
    std::int32_t status;
    bool removed;
  };
  const Case cases[] = {
      {"stored", LAN10G_FDIRCMD_FILTER_VALID, 2, LAN10G_SUCCESS, true},
      {"not stored", 0, 0, LAN10G_SUCCESS, false},
      {"query never done", LAN10G_FDIRCMD_QUERY, 100, LAN10G_ERR_FDIR_REINIT_FAILED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sim::RegisterChange done[] = {{.trigger = LAN10G_FDIRCMD,
                                         .trigger_bits = LAN10G_FDIRCMD_QUERY,
                                         .target = LAN10G_FDIRCMD,
                                         .bits = ~c.answer & 0x7,
                                         .after_reads = c.busy_reads},
                                        {.trigger = LAN10G_FDIRCMD,
                                         .trigger_bits = LAN10G_FDIRCMD_QUERY,
                                         .target = LAN10G_FDIRCMD,
                                         .bits = c.answer | 0x8,
                                         .set = true}};
    UseFdir(done);
    lan10g_fdir_input input{};
    input.bucket_hash = 0x10D7;
    EXPECT_EQ(lan10g_fdir_erase_perfect_filter_velnik(&hw_, &input, 2), c.status);
    Lines expected{Write(LAN10G_FDIRHASH, 0x000210D7), Write(LAN10G_FDIRCMD, LAN10G_FDIRCMD_QUERY)};
    if (c.removed) {
      expected.push_back(Write(LAN10G_FDIRHASH, 0x000210D7));
      expected.push_back(Write(LAN10G_FDIRCMD, LAN10G_FDIRCMD_REMOVE));
    }
    EXPECT_EQ(WritesOnly(), expected);
  }
}

}  // namespace
}  // namespace lan10g_test
