// The 40-gigabit model's protocol engine as software's control path sees
// it, driven here through its registers and host memory the way software
// does: the CQP's create and destroy handshake, commands taken by valid bit
// and completed through the tail register and the CCQ, the FPM answers and
// the layout the commit gives, the event queues, the fault switches, and
// the description's `pe` keys.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lan40g/lan40g_description.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/devices/lan40g/lan40g_pe_context.h"
#include "sim/hardware/dma.h"
#include "sim/hardware/memory.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

using sim::Lan40g;
using namespace sim::lan40g;

constexpr std::uint64_t kRecord = 0x0000123456789AC0;  // what the host context names as the CQP's record
constexpr std::uint64_t kCcqRecord = 0x00000000ABCDE000;
constexpr std::uint64_t kT = 10;  // µs, the default completion delay

class SimLan40gPe : public testing::Test {
 public:  // the fault table's steps reach the fixture
  void SetUp() override {
    if (described_.empty()) {
      own_ = std::make_unique<Lan40g>(clock_, Lan40g::DefaultFirmware(), sim::Lan40gTimings{}, sim::Lan40gPeSettings{});
      function_.bus_memory = &memory_;
      own_->Attach(function_, 1);
      nic_ = own_.get();
    } else {
      const std::uint32_t key = sim::Pci::Key(2, 0, 0);
      ASSERT_EQ(machine_.LoadDescription(lan40g_sim_test::Lan40gEntry(2, 0, described_), "m.toml"), "");
      machine_.pci().ConfigWrite(key, 0x04, 0x0007, 2);  // its memory and bus mastering on
      nic_ = machine_.adapter<Lan40g>(key);
      ASSERT_NE(nic_, nullptr);
    }
    pe_ = nic_->pe();
    ASSERT_NE(pe_, nullptr);
    sq_ = Block(64 * 4);
    context_ = Block(64);
    ccq_ = Block(64 * 4);
    buffer_ = Block(128);
  }

  sim::DmaBlock Block(std::size_t size) {
    const std::optional<sim::DmaBlock> block = pool_.Allocate(size, 4096);
    EXPECT_TRUE(block.has_value());
    std::memset(block->host, 0, size);
    return block.value_or(sim::DmaBlock{});
  }
  static std::uint64_t Q(const sim::DmaBlock& block, std::size_t offset) {
    std::uint64_t value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(block.host) + offset, 8);
    return value;
  }
  static void SetQ(const sim::DmaBlock& block, std::size_t offset, std::uint64_t value) {
    std::memcpy(static_cast<std::uint8_t*>(block.host) + offset, &value, 8);
  }
  void Write(std::uint32_t offset, std::uint32_t value) { nic_->registers.Write(offset, value, 4); }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic_->registers.Read(offset, 4)); }
  void Wait(std::uint64_t us) { clock_.AdvanceTo(clock_.Now() + us * sim::kMicrosecond); }

  // The CQP's host context (a ring of `size`), its address written high then low.
  void Create(std::uint32_t size_code = 1, std::uint64_t at = 0) {
    SetQ(context_, 0, std::uint64_t{size_code} << 8);
    SetQ(context_, 8, sq_.physical);
    SetQ(context_, 24, kRecord);
    const std::uint64_t address = at != 0 ? at : context_.physical;
    Write(kCqpContextHigh, static_cast<std::uint32_t>(address >> 32));
    Write(kCqpContextLow, static_cast<std::uint32_t>(address));
    head_ = 0;
    polarity_ = false;
  }
  void Up() {
    Create();
    Wait(kT);
    ASSERT_TRUE(pe_->cqp_up());
  }
  // One command as software posts it: the slot at the head (the polarity
  // flipping as the head hands out slot 0), its body, the header last, the
  // doorbell, then T.
  std::uint32_t Post(std::uint32_t opcode, std::map<std::uint32_t, std::uint64_t> body = {}, std::uint64_t header = 0) {
    const std::uint32_t slot = head_;
    head_ = (head_ + 1) % 4;
    if (slot == 0) polarity_ = !polarity_;
    for (std::uint32_t q = 0; q < 64; q += 8) SetQ(sq_, 64 * slot + q, body.contains(q) ? body[q] : 0);
    SetQ(sq_, 64 * slot + 24, header | std::uint64_t{opcode} << 32 | std::uint64_t{polarity_} << 63);
    Write(kCqpDoorbell, head_);
    Wait(kT);
    return slot;
  }
  // The CCQ: CQ 0 on ccq_, 4 entries, 32 bytes apart (header bit 61 clear).
  void CreateCcq() { Post(kPeCreateCq, {{0, 4}, {8, kCcqRecord >> 1}, {32, ccq_.physical}}, std::uint64_t{1} << 46); }
  std::uint64_t CcqQ(std::uint32_t entry, std::size_t offset) { return Q(ccq_, 32 * entry + offset); }
  // A command posted after the CCQ's create, its completion read back: the
  // major code and the return value.
  struct Answer {
    std::uint32_t major;
    std::uint32_t value;
  };
  Answer Command(std::uint32_t opcode, const std::map<std::uint32_t, std::uint64_t>& body, std::uint64_t header) {
    Post(opcode, body, header);
    const std::uint32_t entry = completions_++ % 4;
    return {static_cast<std::uint32_t>(CcqQ(entry, 24) >> 16 & 0xFFFF), static_cast<std::uint32_t>(CcqQ(entry, 16))};
  }
  // A table of steps, each with the code and value it should answer.
  struct Step {
    const char* name;
    std::uint32_t opcode;
    std::map<std::uint32_t, std::uint64_t> body;
    std::uint64_t header;
    std::uint32_t major = 0;
    std::uint32_t value = 0;
  };
  void Run(std::initializer_list<Step> steps) {
    for (const Step& step : steps) {
      const Answer answer = Command(step.opcode, step.body, step.header);
      EXPECT_EQ(answer.major, step.major) << step.name;
      EXPECT_EQ(answer.value, step.value) << step.name;
    }
  }

  sim::Machine machine_;
  sim::Clock& clock_ = machine_.clock;
  sim::PhysicalMemory& memory_ = machine_.memory;
  sim::DmaPool& pool_ = machine_.dma;
  sim::PciFunction function_;
  // An entry's keys that place the function on the machine as a
  // description would (its `pe` table among them); empty: the fixture's
  // own function with the engine's defaults.
  std::string described_;
  std::unique_ptr<Lan40g> own_;
  Lan40g* nic_ = nullptr;
  sim::Lan40gPe* pe_ = nullptr;
  sim::DmaBlock sq_, context_, ccq_, buffer_;
  std::uint32_t head_ = 0;
  bool polarity_ = false;
  std::uint32_t completions_ = 1;  // the CCQ's own create is its entry 0
};

constexpr std::uint64_t Bit(int n) { return std::uint64_t{1} << n; }

TEST_F(SimLan40gPe, TheCqpComesUpAfterTheDelayAndGoesDownWithAddressZero) {
  EXPECT_EQ(Read(kProtocolEngine), 1u) << "enabled out of reset";
  Create();
  Wait(kT - 1);
  EXPECT_EQ(Read(kCqpDone), 0u);
  Wait(1);
  EXPECT_NE(Read(kCqpDone), 0u);
  EXPECT_EQ(pe_->cqp_record(), kRecord);

  // A command rung in just before the destroy still runs.
  SetQ(sq_, 24, std::uint64_t{kPeNop} << 32 | std::uint64_t{1} << 63);
  Write(kCqpDoorbell, 1);
  Write(kCqpContextHigh, 0);
  Write(kCqpContextLow, 0);
  ASSERT_EQ(pe_->log.size(), 1u);
  EXPECT_EQ(pe_->log[0].value, kPeNop);
  EXPECT_NE(Read(kCqpDone), 0u);
  Wait(kT);
  EXPECT_EQ(Read(kCqpDone), 0u);
  EXPECT_FALSE(pe_->cqp_up());

  // Creates that never end: 0x8880 tells why.
  struct Case {
    const char* name;
    void (*arrange)(SimLan40gPe&);
    std::uint32_t size_code;
    std::uint64_t at;
    std::uint32_t codes;
  } const kCases[] = {
      {"the engine switched off", [](SimLan40gPe& t) { t.Write(kProtocolEngine, 0); }, 1, 0, 0},
      {"size code 0", [](SimLan40gPe&) {}, 0, 0, std::uint32_t{kPeErrorRing} << 16},
      {"size code 11", [](SimLan40gPe&) {}, 11, 0, std::uint32_t{kPeErrorRing} << 16},
      {"a context nowhere", [](SimLan40gPe&) {}, 1, 0x1000, std::uint32_t{kPeErrorMemory} << 16},
      {"done never", [](SimLan40gPe& t) { t.pe_->faults = {.done_never = true, .error_codes = 0x00AB0012}; }, 1, 0,
       0x00AB0012},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    Create(c.size_code, c.at);
    Wait(10000);
    EXPECT_EQ(Read(kCqpDone), 0u);
    EXPECT_EQ(Read(kCqpErrorCodes), c.codes);
    pe_->faults = {};
    Write(kProtocolEngine, 1);
  }

  pe_->faults.undone_never = true;
  Up();
  Write(kCqpContextHigh, 0);
  Write(kCqpContextLow, 0);
  Wait(10000);
  EXPECT_NE(Read(kCqpDone), 0u) << "a destroy that never ends";
}

TEST_F(SimLan40gPe, CommandsRunByValidBitAndCompleteOnTheCcqOnceItExists) {
  Up();
  // No CCQ yet: only the tail register tells.
  Post(kPeNop);
  EXPECT_EQ(Read(kCqpTail), 1u);
  CreateCcq();
  EXPECT_EQ(Read(kCqpTail), 2u);
  EXPECT_EQ(pe_->cqs(), std::vector<std::uint32_t>{0});
  EXPECT_EQ(CcqQ(0, 8), kRecord) << "the CCQ's create completes on it";
  EXPECT_EQ(CcqQ(0, 24), std::uint64_t{1} << 63 | std::uint64_t{1} << 32) << "valid, WQE index 1, no error";

  // A slot still holding the last pass's bit is not taken.
  const std::uint64_t stale = Q(sq_, 64 * 2 + 24);
  SetQ(sq_, 64 * 2 + 24, std::uint64_t{kPeNop} << 32);
  Write(kCqpDoorbell, 3);
  Wait(kT);
  EXPECT_EQ(Read(kCqpTail), 2u);
  SetQ(sq_, 64 * 2 + 24, stale);

  // An opcode the engine lacks fails, and the tail's error bit stays.
  Post(0x3F);
  EXPECT_EQ(CcqQ(1, 24), std::uint64_t{1} << 63 | std::uint64_t{1} << 55 | std::uint64_t{2} << 32 |
                             std::uint64_t{kPeErrorOpcode} << 16 | 0x3F);
  EXPECT_EQ(Read(kCqpTail), kCqpTailError | 3);
  Post(kPeNop);  // slot 3
  Post(kPeNop);  // slot 0 of the second pass: valid 0
  EXPECT_EQ(Read(kCqpTail), kCqpTailError | 1);
  EXPECT_EQ(CcqQ(3, 24) >> 32 & 0x3FFF, 0u);
  Post(kPeNop);  // the CCQ's second pass
  EXPECT_EQ(CcqQ(0, 24) >> 63, 0u);
  EXPECT_EQ(CcqQ(0, 24) >> 32 & 0x3FFF, 1u);

  std::vector<std::uint32_t> opcodes;
  for (const sim::Lan40gPeEvent& e : pe_->log) opcodes.push_back(e.value);
  EXPECT_EQ(opcodes, (std::vector<std::uint32_t>{kPeNop, kPeCreateCq, 0x3F, kPeNop, kPeNop, kPeNop}));
  EXPECT_EQ(pe_->log[1].qwords[32 / 8], ccq_.physical);
  EXPECT_TRUE(pe_->log[2].error);
}

// Each switch against a CQP with its CCQ, one NOP posted.
TEST_F(SimLan40gPe, FaultSwitchesMisreportCommands) {
  struct Case {
    const char* name;
    sim::Lan40gPeFaults faults;
    std::uint32_t tail;
    std::optional<std::uint64_t> entry_24;  // none: no entry
    std::uint64_t record;
  } const kCases[] = {
      {"sound", {}, 2, std::uint64_t{1} << 63 | std::uint64_t{1} << 32, kRecord},
      {"an injected error",
       {.command_errors = {{kPeNop, 0x00070009}}},
       kCqpTailError | 2,
       std::uint64_t{1} << 63 | std::uint64_t{1} << 55 | std::uint64_t{1} << 32 | 0x70009,
       kRecord},
      {"the tail's error bit",
       {.tail_error = true},
       kCqpTailError | 2,
       std::uint64_t{1} << 63 | std::uint64_t{1} << 32,
       kRecord},
      {"a lost completion", {.lost_completions = 1}, 2, std::nullopt, 0},
      {"an entry naming no record",
       {.completion_record = 0xDEAD0000},
       2,
       std::uint64_t{1} << 63 | std::uint64_t{1} << 32,
       0xDEAD0000},
      {"stalled", {.stalled = true}, 1, std::nullopt, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::memset(ccq_.host, 0, 256);
    Up();
    CreateCcq();
    std::memset(ccq_.host, 0, 256);
    pe_->faults = c.faults;
    Post(kPeNop);
    EXPECT_EQ(Read(kCqpTail), c.tail);
    if (c.entry_24) {
      EXPECT_EQ(CcqQ(1, 24), *c.entry_24);
      EXPECT_EQ(CcqQ(1, 8), c.record);
    } else {
      EXPECT_EQ(CcqQ(1, 24), 0u);
    }
    pe_->faults = {};
  }
}

// A description's `pe.lost_completions`: the engine's first CCQ entries
// (here the CCQ's own create's) are never written, the commands done all
// the same; the next command's completion takes the entry they left.
class SimLan40gPeLostCompletions : public SimLan40gPe {
 public:
  SimLan40gPeLostCompletions() { described_ = "pe = {lost_completions = 1}\n"; }
};

TEST_F(SimLan40gPeLostCompletions, TheFirstCompletionNeverComes) {
  Up();
  CreateCcq();
  ASSERT_NE(pe_->cq(0), nullptr) << "the CCQ made";
  EXPECT_EQ(CcqQ(0, 24), 0u) << "its create's completion lost";
  Post(kPeNop);
  EXPECT_EQ(CcqQ(0, 24), Bit(63) | Bit(32)) << "the NOP of slot 1 completes in entry 0";
  EXPECT_EQ(Read(kCqpTail), 2u);
}

// A description's done bit stuck clear: the engine takes the create, and
// the CQP never reports done nor runs a command.
class SimLan40gPeDoneStuck : public SimLan40gPe {
 public:
  SimLan40gPeDoneStuck() { described_ = "pe = {}\nstuck_bits = [{register = 0x8100, mask = 0xFFFFFFFF}]\n"; }
};

TEST_F(SimLan40gPeDoneStuck, TheCqpNeverReportsDone) {
  Create();
  Wait(10000);
  EXPECT_EQ(Read(kCqpDone), 0u);
  EXPECT_EQ(Read(kCqpErrorCodes), 0u) << "no error the engine saw";
  EXPECT_FALSE(pe_->cqp_up());
  SetQ(sq_, 24, std::uint64_t{kPeNop} << 32 | std::uint64_t{1} << 63);
  Write(kCqpDoorbell, 1);
  Wait(kT);
  EXPECT_TRUE(pe_->log.empty());
}

TEST_F(SimLan40gPe, TheFpmQueryAnswersTheObjectsAndTheCommitPlacesThemInTheFunctionsSegments) {
  Up();
  Post(kPeQueryFpm, {{16, 0}, {32, buffer_.physical}});
  EXPECT_EQ(Q(buffer_, 0), 2u | std::uint64_t{4} << 32) << "segments 2 to 5";
  EXPECT_EQ(Q(buffer_, 8), 1024u | std::uint64_t{8} << 32) << "object 0";
  EXPECT_EQ(Q(buffer_, 16), 1024u | std::uint64_t{6} << 32) << "CQ: 64 bytes";
  EXPECT_EQ(Q(buffer_, 48), 1024u | std::uint64_t{7} << 32) << "object 6 follows object 4";
  EXPECT_EQ(Q(buffer_, 56), 65536u | std::uint64_t{1} << 32) << "XF";
  EXPECT_EQ(Q(buffer_, 112), 524288u | std::uint64_t{3} << 32) << "PBLE";
  EXPECT_EQ(Q(buffer_, 120), 1u);

  // The bring-up's counts (object 5 sent as 0).
  std::array<std::uint32_t, kPeObjects> counts;
  counts.fill(512);
  counts[5] = 0;
  counts[7] = 50560;
  counts[14] = 524288;
  const auto commit = [&] {
    for (std::uint32_t i = 0; i < kPeObjects; ++i) SetQ(buffer_, 8 * i, counts[i]);
    Post(kPeCommitFpm, {{16, 0}, {32, buffer_.physical}});
  };
  commit();
  ASSERT_EQ(Read(kCqpTail) & kCqpTailError, 0u);
  const auto base = [this](std::uint32_t object) { return (Q(buffer_, 8 * object) >> 32) * 512; };
  EXPECT_EQ(base(0), 2u * 0x200000) << "the function's first segment";
  EXPECT_EQ(base(1), base(0) + 512 * 256);
  EXPECT_EQ(base(6), base(5) + 8192) << "APBVT: one 8 KB object";
  EXPECT_EQ(base(8), base(7) + 102400) << "50560 two-byte XF objects, to the next 4 KB";
  EXPECT_EQ(Q(buffer_, 8 * 7) & 0xFFFFFFFF, 50560u) << "the counts stay";
  for (std::uint32_t i = 1; i < kPeObjects; ++i) EXPECT_EQ(base(i) % 4096, 0u) << i;
  EXPECT_LE(base(14) + 524288 * 8, 6u * 0x200000) << "within the function's segments";
  EXPECT_NE(base(14) % 0x200000, 0u) << "the page-list object starts inside a segment";

  // The commit's objects through the segment table: object 3 in segment 2, paged.
  EXPECT_EQ(nic_->PeObject(3, 1), std::nullopt) << "no segment yet";
  const sim::DmaBlock pd_page = Block(4096), backing = Block(4096);
  const std::uint64_t hte = base(3) + 32;
  SetQ(pd_page, 8 * (hte % 0x200000 / 4096), backing.physical | 1);
  Write(kPfSdRegisters.data_high, static_cast<std::uint32_t>(pd_page.physical >> 32));
  Write(kPfSdRegisters.data_low, static_cast<std::uint32_t>(pd_page.physical) | 0x801);
  Write(kPfSdRegisters.command, 2 | kSdWrite);
  EXPECT_EQ(nic_->PeObject(3, 1), backing.physical + hte % 4096);
  EXPECT_EQ(nic_->PeObject(3, 512), std::nullopt) << "past the committed count";
  EXPECT_EQ(pe_->log.back().kind, sim::Lan40gPeEventKind::kSegment);
  EXPECT_EQ(pe_->log.back().value, 2 | kSdWrite);

  // Counts past a maximum, objects past the segments or too large to lay
  // out are refused; the buffer keeps software's counts.
  struct Case {
    const char* name;
    std::uint32_t xf_count, sd_count, pble_size_log2;
  } const kRefused[] = {
      {"XF past its maximum", 65537, 4, 3}, {"past the segments", 50560, 2, 3}, {"PBLEs of 4 GB", 50560, 4, 32}};
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    Up();
    pe_->settings.fpm.sd_count = c.sd_count;
    pe_->settings.fpm.objects[14].size_log2 = c.pble_size_log2;
    counts[7] = c.xf_count;
    commit();
    EXPECT_EQ(Read(kCqpTail) & kCqpTailError, kCqpTailError);
    EXPECT_EQ(Q(buffer_, 8 * 7), c.xf_count);
    EXPECT_EQ(Q(buffer_, 8 * 14), 524288u);
  }
  counts[7] = 50560;
  pe_->settings.fpm = {};

  // Answers a test dictates.
  Up();
  pe_->faults.query_answer = std::array<std::uint64_t, 16>{0x3FFF, 0xFFFFFFFF00000001};
  pe_->faults.commit_bases = {{7, 0x7FFF}};
  Post(kPeQueryFpm, {{32, buffer_.physical}});
  EXPECT_EQ(Q(buffer_, 0), 0x3FFFu);
  EXPECT_EQ(Q(buffer_, 8), 0xFFFFFFFF00000001u);
  commit();
  EXPECT_EQ(Q(buffer_, 8 * 7) >> 32, 0x7FFFu);
}

TEST_F(SimLan40gPe, EventQueuesTakeEntriesOnRequestAndTheirRegistersAreLogged) {
  Up();
  const sim::DmaBlock ceq = Block(64), aeq = Block(256);
  Post(kPeCreateCeq, {{16, 8}, {32, ceq.physical}});
  Post(kPeCreateAeq, {{16, 2}, {32, aeq.physical}});
  Post(kPeCreateCq, {{0, 32}, {8, 0x5550}, {32, ccq_.physical}}, 5);
  EXPECT_EQ(pe_->ceqs(), std::vector<std::uint32_t>{0});
  EXPECT_TRUE(pe_->aeq());

  EXPECT_TRUE(pe_->PostCeqEntry(0, 5));
  EXPECT_TRUE(pe_->PostCeqValue(0, 0xFFFFFFFFFFFFFFFF));
  EXPECT_FALSE(pe_->PostCeqEntry(0, 6)) << "no such CQ";
  EXPECT_FALSE(pe_->PostCeqEntry(1, 5)) << "no such CEQ";
  EXPECT_EQ(Q(ceq, 0), 0x8000000000005550u) << "the value the CQ's create carried, valid";
  EXPECT_EQ(Q(ceq, 8), 0xFFFFFFFFFFFFFFFFu);

  const sim::Lan40gAeqEntry entry{.context = 0x1122334455667788,
                                  .object = 0x3FFFF,
                                  .entry_index = 0x1234,
                                  .flag33 = true,
                                  .event = 0xBEEF,
                                  .source = 0x9,
                                  .state54 = 5,
                                  .state57 = 0xA,
                                  .field61 = 2};
  EXPECT_TRUE(pe_->PostAeqEntry(entry));
  EXPECT_EQ(Q(aeq, 0), 0x1122334455667788u);
  EXPECT_EQ(Q(aeq, 8), 0x3FFFFu | std::uint64_t{0x1234} << 18 | std::uint64_t{1} << 33 | std::uint64_t{0xBEEF} << 34 |
                           std::uint64_t{9} << 50 | std::uint64_t{5} << 54 | std::uint64_t{0xA} << 57 |
                           std::uint64_t{2} << 61 | std::uint64_t{1} << 63);
  EXPECT_TRUE(pe_->PostAeqEntry({}));
  EXPECT_FALSE(pe_->PostAeqEntry({})) << "both entries still software's";
  Write(kAeqRepost, 1);
  EXPECT_TRUE(pe_->PostAeqEntry({.source = 3}));
  EXPECT_EQ(Q(aeq, 8) >> 63, 0u) << "the second pass";

  Write(kCqArm, 5);
  Write(kCqAcknowledge, 5);
  std::vector<std::pair<sim::Lan40gPeEventKind, std::uint32_t>> writes;
  for (const sim::Lan40gPeEvent& e : pe_->log) {
    if (e.kind != sim::Lan40gPeEventKind::kCommand) writes.emplace_back(e.kind, e.value);
  }
  EXPECT_EQ(writes,
            (std::vector<std::pair<sim::Lan40gPeEventKind, std::uint32_t>>{{sim::Lan40gPeEventKind::kRepost, 1},
                                                                           {sim::Lan40gPeEventKind::kArm, 5},
                                                                           {sim::Lan40gPeEventKind::kAcknowledge, 5}}));

  // Creates the engine refuses, destroys of what it lacks; then the destroys.
  for (const auto& [opcode, body, header] :
       std::vector<std::tuple<std::uint32_t, std::map<std::uint32_t, std::uint64_t>, std::uint64_t>>{
           {kPeCreateCeq, {{16, 8}, {32, ceq.physical}}, 256},
           {kPeCreateCeq, {{16, 8}, {32, ceq.physical}}, 0},
           {kPeCreateAeq, {{16, 2}, {32, aeq.physical}}, 0},
           {kPeCreateCq, {{0, 4}, {32, ccq_.physical}}, 5},
           {kPeDestroyCeq, {}, 3},
           {kPeDestroyCq, {}, 9}}) {
    SCOPED_TRACE(opcode);
    Up();
    Post(kPeCreateCeq, {{16, 8}, {32, ceq.physical}});
    Post(kPeCreateAeq, {{16, 2}, {32, aeq.physical}});
    Post(kPeCreateCq, {{0, 32}, {8, 0x5550}, {32, ccq_.physical}}, 5);
    Post(opcode, body, header);
    EXPECT_EQ(Read(kCqpTail), kCqpTailError | 0);
    EXPECT_TRUE(pe_->log.back().error);
  }
  Post(kPeDestroyCq, {}, 5);
  Post(kPeDestroyCeq, {}, 0);
  Post(kPeDestroyAeq);
  EXPECT_TRUE(pe_->cqs().empty());
  EXPECT_TRUE(pe_->ceqs().empty());
  EXPECT_FALSE(pe_->aeq());
  EXPECT_FALSE(pe_->PostCeqValue(0, 1));

  // A PF reset takes the engine down with it.
  Post(kPeCreateAeq, {{16, 2}, {32, aeq.physical}});
  Write(kPfReset, kPfResetStart);
  EXPECT_FALSE(pe_->cqp_up());
  EXPECT_FALSE(pe_->aeq());
  EXPECT_EQ(Read(kCqpDone), 0u);
}

TEST(SimLan40gPeKind, PeKeysDescribeTheEngine) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(
                lan40g_sim_test::Lan40gEntry(
                    2, 0,
                    "pe = {doorbell_mode = 2, completion_us = 3, fpm = {first_sd = 1, sd_count = 6, tag = 9, "
                    "objects = [{object = 7, max_count = 100000, size_log2 = 4}, {object = 14, size_log2 = 70}]}}\n") +
                    lan40g_sim_test::Lan40gEntry(2, 1, "pe = {enabled = false}\n") + lan40g_sim_test::Lan40gEntry(2, 2),
                "m.toml"),
            "");
  Lan40g& first = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 0));
  ASSERT_NE(first.pe(), nullptr);
  const sim::Lan40gPeSettings& pe = first.pe()->settings;
  EXPECT_EQ(first.registers.Value(kProtocolEngine), 1u);
  EXPECT_EQ(first.registers.Value(kFlashStraps) & kFlashPlaceMask, 2u << kFlashPlaceShift) << "the doorbell mode";
  EXPECT_EQ(pe.completion_us, 3u);
  EXPECT_EQ(pe.fpm.first_sd, 1u);
  EXPECT_EQ(pe.fpm.sd_count, 6u);
  EXPECT_EQ(pe.fpm.tag, 9u);
  EXPECT_EQ(pe.fpm.objects[7].max_count, 100000u);
  EXPECT_EQ(pe.fpm.objects[7].size_log2, 4u);
  EXPECT_EQ(pe.fpm.objects[14].max_count, 524288u) << "left as it was";
  EXPECT_EQ(pe.fpm.objects[14].size_log2, 70u);
  EXPECT_EQ(pe.fpm.objects[3].size_log2, 5u);

  Lan40g& second = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 1));
  ASSERT_NE(second.pe(), nullptr);
  EXPECT_EQ(second.registers.Value(kProtocolEngine), 0u) << "an engine that starts switched off";
  EXPECT_EQ(second.registers.Value(kFlashStraps) & kFlashPlaceMask, 1u << kFlashPlaceShift);

  Lan40g& lan = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 2));
  EXPECT_EQ(lan.pe(), nullptr);
  EXPECT_FALSE(lan.registers.Holds(kCqpDoorbell)) << "a LAN-only function has no engine registers";
  EXPECT_FALSE(lan.registers.Holds(PeVsiEnable(0)));
  lan.registers.Write(kProtocolEngine, 1, 4);
  EXPECT_EQ(lan.registers.Value(kProtocolEngine), 1u) << "0xB81A0 stays plain";

  const lan40g_sim_test::RefusedKeys kRefused[] = {
      {"pe = {doorbell_mode = 4}\n", "adapter[0].pe.doorbell_mode"},
      {"pe = {doorbell_mode = 2}\nflash = {kind = \"spi\", part = 1, window_place = 1}\n",
       "'adapter[0].pe.doorbell_mode': differs from flash.window_place"},
      {"pe = {fpm = {objects = [{object = 5}]}}\n", "'adapter[0].pe.fpm.objects[0].object': 5 has no row"},
      {"pe = {fpm = {objects = [{object = 15}]}}\n", "adapter[0].pe.fpm.objects[0].object"},
      {"pe = {fpm = {objects = [{object = 1}, {object = 1}]}}\n", "'adapter[0].pe.fpm.objects[1]': names an object"},
      {"pe = {fpm = {objects = [{max_count = 1}]}}\n", "'adapter[0].pe.fpm.objects[0].object': is required"},
      {"pe = {fpm = {first_sd = 0x4000}}\n", "adapter[0].pe.fpm.first_sd"},
      {"pe = {queues = 1}\n", "'adapter[0].pe.queues': unknown key"},
      {"pe = {wqe_errors = [{opcode = 3, major = 0}]}\n", "adapter[0].pe.wqe_errors[0].major"},
      {"pe = {wqe_errors = [{opcode = 3}]}\n", "'adapter[0].pe.wqe_errors[0]': needs an opcode and a major code"},
      {"pe = {wqe_errors = [{opcode = 3, major = 1}, {opcode = 3, major = 2}]}\n",
       "'adapter[0].pe.wqe_errors[1]': names an opcode given already"},
      {"pe = {lost_completions = -1}\n", "adapter[0].pe.lost_completions"},
  };
  lan40g_sim_test::ExpectRefusedKeys(kRefused);

  sim::Machine sample;
  ASSERT_EQ(test::LoadSampleMachine(sample, "fortygig.toml"), "");
  EXPECT_NE(sample.adapter<Lan40g>(sim::Pci::Key(2, 0, 0))->pe(), nullptr) << "the sample's engine";
  EXPECT_EQ(sample.adapter<Lan40g>(sim::Pci::Key(2, 0, 1))->pe(), nullptr);
}

TEST_F(SimLan40gPe, TablesKeepWhatTheirCommandsAddAndRefuseWhatTheyCannot) {
  Up();
  CreateCcq();
  pe_->settings.local_ip_entries = 2;
  constexpr std::uint64_t kMac = 0x021122334455;
  constexpr std::uint64_t kAddQuadHash = Bit(61);
  constexpr std::uint64_t kType1Ports = std::uint64_t{5} << 32 | 4791 << 16 | 5001;
  Run({
      {"ARP add at the last index", kPeManageArp, {{8, 0xC0A80001}, {16, kMac}}, Bit(42) | Bit(43) | 4095},
      {"ARP index past the table", kPeManageArp, {{16, kMac}}, Bit(42) | 4096, kPeErrorRing},
      {"ARP query of an entry not there", kPeManageArp, {}, Bit(44) | 7, kPeErrorRecord},
      {"ARP delete of an entry not there", kPeManageArp, {}, 7, kPeErrorRecord},
      {"IP allocate", kPeAllocateLocalIp, {}, 0, 0, 0},
      {"IP allocate", kPeAllocateLocalIp, {}, 0, 0, 1},
      {"IP allocate with the table full", kPeAllocateLocalIp, {}, 0, kPeErrorFull},
      {"IP add",
       kPeManageLocalIp,
       {{0, 0x2222222211111111}, {8, 0x4444444433333333}, {16, 0x0A000001}, {32, kMac}},
       Bit(42) | Bit(43) | 1},
      {"IP add at an index not allocated", kPeManageLocalIp, {{16, 1}}, Bit(42) | 5, kPeErrorRecord},
      {"IP delete", kPeManageLocalIp, {}, Bit(62) | 0},
      {"IP allocate takes the freed index", kPeAllocateLocalIp, {}, 0, 0, 0},
      {"APBVT add", kPeManageApbvt, {{16, 4791}}, Bit(62)},
      {"APBVT delete of a port not there", kPeManageApbvt, {{16, 4792}}, 0, kPeErrorRecord},
      {"quad hash type 1, 32-bit form",
       kPeManageQuadHash,
       {{8, kType1Ports}, {40, std::uint64_t{0x0A000002} << 32}, {56, std::uint64_t{0x0A000001} << 32}},
       kAddQuadHash | Bit(60) | Bit(59) | std::uint64_t{1} << 42},
      {"quad hash add of an entry there",
       kPeManageQuadHash,
       {{8, kType1Ports}, {40, std::uint64_t{0x0A000002} << 32}, {56, std::uint64_t{0x0A000001} << 32}},
       kAddQuadHash | Bit(60) | std::uint64_t{1} << 42,
       kPeErrorRecord},
      {"quad hash type 5", kPeManageQuadHash, {}, kAddQuadHash | std::uint64_t{5} << 42, kPeErrorRing},
      {"quad hash manage code 3", kPeManageQuadHash, {}, std::uint64_t{3} << 61 | std::uint64_t{1} << 42, kPeErrorRing},
      {"quad hash type 2, 128-bit form",
       kPeManageQuadHash,
       {{8, std::uint64_t{9} << 32 | 80}, {32, 0x2222222211111111}, {40, 0x4444444433333333}},
       kAddQuadHash | std::uint64_t{2} << 42},
      {"quad hash delete of an entry not there",
       kPeManageQuadHash,
       {{8, std::uint64_t{9} << 32 | 81}, {32, 0x2222222211111111}, {40, 0x4444444433333333}},
       std::uint64_t{2} << 42,
       kPeErrorRecord},
  });
  EXPECT_EQ(pe_->arp(), (std::map<std::uint32_t, sim::Lan40gPeArpEntry>{{4095, {0xC0A80001, kMac, true}}}));
  ASSERT_EQ(pe_->local_ips().size(), 2u);
  EXPECT_EQ(pe_->local_ips().at(0), sim::Lan40gPeLocalIp{}) << "allocated, not added";
  const sim::Lan40gPeLocalIp ip = pe_->local_ips().at(1);
  EXPECT_TRUE(ip.added);
  EXPECT_EQ(ip.ipv4, 0x0A000001u);
  EXPECT_EQ(ip.ipv6, (std::array<std::uint32_t, 4>{0x11111111, 0x22222222, 0x33333333, 0x44444444}));
  EXPECT_EQ(ip.mac, kMac);
  EXPECT_EQ(pe_->apbvt(), std::set<std::uint32_t>{4791});
  ASSERT_EQ(pe_->quad_hash().size(), 2u);
  sim::Lan40gPeQuadHash type1;
  type1.type = 1;
  type1.id = 5;
  type1.port = 5001;
  type1.port_a = 4791;
  type1.address = {0x0A000002, 0, 0, 0};
  type1.address1 = {0x0A000001, 0, 0, 0};
  type1.ipv4 = true;
  type1.flag59 = true;
  EXPECT_EQ(pe_->quad_hash()[0], type1);
  EXPECT_EQ(pe_->quad_hash()[1].address,
            (std::array<std::uint32_t, 4>{0x11111111, 0x22222222, 0x33333333, 0x44444444}));
  EXPECT_EQ(pe_->quad_hash()[1].port, 80u);
  EXPECT_EQ(pe_->quad_hash()[1].id, 9u);

  // An injected code leaves the entry unmade; the deletes take theirs.
  pe_->faults.command_errors[kPeManageArp] = std::uint32_t{kPeErrorFull} << 16;
  Run({{"ARP add failing", kPeManageArp, {{16, kMac}}, Bit(42) | 3, kPeErrorFull}});
  pe_->faults = {};
  Run({
      {"ARP delete", kPeManageArp, {}, 4095},
      {"quad hash delete",
       kPeManageQuadHash,
       {{8, kType1Ports}, {40, std::uint64_t{0x0A000002} << 32}, {56, std::uint64_t{0x0A000001} << 32}},
       Bit(60) | std::uint64_t{1} << 42},
  });
  EXPECT_TRUE(pe_->arp().empty());
  EXPECT_EQ(pe_->quad_hash().size(), 1u);

  // The CQP's destroy takes every table with it.
  Write(kCqpContextHigh, 0);
  Write(kCqpContextLow, 0);
  EXPECT_TRUE(pe_->local_ips().empty());
  EXPECT_TRUE(pe_->apbvt().empty());
  EXPECT_TRUE(pe_->quad_hash().empty());
}

TEST_F(SimLan40gPe, QueuesKeepTheirRecordsAndAQpItsHostContext) {
  Up();
  CreateCcq();
  const sim::DmaBlock ring = Block(64 * 64);
  const sim::DmaBlock context = Block(256);
  const sim::DmaBlock upload = Block(256);
  SetQ(context, 8, 0x11110000);
  SetQ(context, 24, 3 << 12 | 2 << 8);
  SetQ(context, 168, 0xFEEDFACE);
  SetQ(context, 192, 0x0000000700000008);
  Run({
      {"CQ at the last id, on CEQ 72",
       kPeCreateCq,
       {{0, 32}, {8, 0xABC}, {16, 0x7FFFF}, {32, ring.physical}, {40, 0x5000}},
       0x1FFFF | std::uint64_t{72} << 24 | Bit(49)},
      {"CQ past the ids", kPeCreateCq, {{0, 32}, {32, ring.physical}}, 0x20000, kPeErrorRing},
      {"CQ resized",
       kPeModifyCq,
       {{0, 64}, {8, 0xABD}, {32, ring.physical + 64}},
       0x1FFFF | std::uint64_t{72} << 24 | Bit(49) | Bit(43)},
      {"CQ modify of one not there", kPeModifyCq, {{0, 32}, {32, ring.physical}}, 0x1234, kPeErrorRecord},
      {"QP 0", kPeCreateQp, {{16, context.physical}}, 0, kPeErrorRing},
      {"QP past the ids", kPeCreateQp, {{16, context.physical}}, 0x40000, kPeErrorRing},
      {"QP whose context is nowhere", kPeCreateQp, {{16, 0x1000}}, 7, kPeErrorMemory},
      {"QP", kPeCreateQp, {{16, context.physical}, {40, 0x6000}}, 7 | Bit(48)},
      {"QP again", kPeCreateQp, {{16, context.physical}}, 7, kPeErrorRecord},
      {"flush of half A", kPeFlushQp, {{8, 0x10012}}, 7 | Bit(59) | Bit(61)},
      {"upload", kPeUploadContext, {{16, upload.physical}}, 7 | Bit(48)},
      {"suspend", kPeSuspendQp, {}, 7},
      {"suspend of a QP not there", kPeSuspendQp, {}, 8, kPeErrorRecord},
      {"SRQ", kPeCreateSrq, {{0, std::uint64_t{40} << 32 | 3 << 4 | 2}, {16, 9 << 16}, {32, 0x7000}}, 3},
      {"SRQ without a ring", kPeCreateSrq, {}, 4, kPeErrorRing},
      {"SRQ limit", kPeModifySrq, {{0, std::uint64_t{20} << 32}}, 3 | Bit(61)},
  });
  const sim::Lan40gPeCq* cq = pe_->cq(0x1FFFF);
  ASSERT_NE(cq, nullptr);
  EXPECT_EQ(cq->ceq, 72u);
  EXPECT_EQ(cq->size, 64u);
  EXPECT_EQ(cq->ring, ring.physical + 64);
  EXPECT_EQ(cq->record, 0xABDu);
  const sim::Lan40gPeQp* qp = pe_->qp(7);
  ASSERT_NE(qp, nullptr);
  EXPECT_EQ(qp->type, 1u);
  EXPECT_EQ(qp->shadow, 0x6000u);
  EXPECT_EQ(qp->context.sq_address, 0x11110000u);
  EXPECT_EQ(qp->context.sq_size_encoding, 3u);
  EXPECT_EQ(qp->context.rq_size_encoding, 2u);
  EXPECT_EQ(qp->context.context_value, 0xFEEDFACEu);
  EXPECT_TRUE(qp->flushed_a);
  EXPECT_FALSE(qp->flushed_b);
  EXPECT_EQ(qp->flush_event, 0x10012u);
  EXPECT_TRUE(qp->suspended);
  EXPECT_EQ(Q(upload, 168), 0xFEEDFACEu);
  EXPECT_EQ(Q(upload, 192), 0x0000000700000008u) << "the whole context goes back";
  EXPECT_EQ(Q(upload, 200), 0u) << "and nothing past it";
  const sim::Lan40gPeSrq& srq = pe_->srqs().at(3);
  EXPECT_EQ(srq.size_encoding, 2u);
  EXPECT_EQ(srq.wqe_shift, 3u);
  EXPECT_EQ(srq.limit, 20u);
  EXPECT_EQ(srq.pd, 9u);
  EXPECT_NE(srq.header & Bit(61), 0u);

  // A modify reads the context again.
  SetQ(context, 8, 0x22220000);
  Run({
      {"QP modify", kPeModifyQp, {{8, std::uint64_t{0x123} << 32}, {16, context.physical}}, 7 | std::uint64_t{5} << 60},
      {"resume", kPeResumeQp, {{16, 0xBEEF}}, 7},
  });
  EXPECT_EQ(qp->context.sq_address, 0x22220000u);
  EXPECT_EQ(qp->state, 5u);
  EXPECT_EQ(qp->modify_value, std::uint64_t{0x123} << 32);
  EXPECT_FALSE(qp->suspended);
  EXPECT_EQ(qp->resume_value, 0xBEEFu);
  Run({
      {"QP destroy", kPeDestroyQp, {}, 7},
      {"QP destroy again", kPeDestroyQp, {}, 7, kPeErrorRecord},
      {"SRQ destroy", kPeDestroySrq, {}, 3},
      {"CQ destroy", kPeDestroyCq, {}, 0x1FFFF},
  });
  EXPECT_TRUE(pe_->qps().empty());
  EXPECT_TRUE(pe_->srqs().empty());
  EXPECT_EQ(pe_->cqs(), std::vector<std::uint32_t>{0});
}

TEST_F(SimLan40gPe, StagsAreAllocatedRegisteredAndFreedByTheirPd) {
  Up();
  CreateCcq();
  constexpr std::uint64_t kPd3 = std::uint64_t{3} << 48;
  constexpr std::uint64_t kRegion = Bit(43);
  Run({
      {"allocate a region", kPeAllocateStag, {{8, kPd3 | 0x1000}, {16, 0x123 << 8}}, kRegion},
      {"allocate it again", kPeAllocateStag, {{8, kPd3}, {16, 0x123 << 8}}, kRegion, kPeErrorRecord},
      {"register with another PD",
       kPeRegisterMr,
       {{8, std::uint64_t{4} << 48 | 0x1000}, {16, 0x123 << 8 | 0x45}},
       kRegion,
       kPeErrorState},
      {"register",
       kPeRegisterMr,
       {{0, 0x7000}, {8, kPd3 | 0x1000}, {16, 0x123 << 8 | 0x45}, {32, 0x9000}},
       kRegion | std::uint64_t{0x04} << 48 | Bit(53)},
      {"register it again", kPeRegisterMr, {{8, kPd3}, {16, 0x123 << 8}}, kRegion, kPeErrorState},
      {"register one not allocated", kPeRegisterMr, {{8, kPd3}, {16, 0x200 << 8}}, kRegion, kPeErrorRecord},
      {"allocate a window", kPeAllocateStag, {{8, kPd3}, {16, 0x124 << 8}}, 0},
      {"register the window", kPeRegisterMr, {{8, kPd3}, {16, 0x124 << 8}}, kRegion, kPeErrorState},
      {"allocate a region to share", kPeAllocateStag, {{8, kPd3}, {16, 0x125 << 8}}, kRegion},
      {"share the region",
       kPeRegisterSharedMr,
       {{0, 0x345}, {8, kPd3}, {16, std::uint64_t{0x123} << 32 | 0x125 << 8 | 0x67}},
       kRegion | std::uint64_t{0x01} << 48},
      {"query", kPeQueryStag, {{16, 0x123 << 8}}, 0},
      {"query one not there", kPeQueryStag, {{16, 0x999 << 8}}, 0, kPeErrorRecord},
      {"deallocate with another PD",
       kPeDeallocateStag,
       {{8, std::uint64_t{4} << 48}, {16, 0x123 << 8}},
       kRegion,
       kPeErrorState},
  });
  const sim::Lan40gPeStag* region = pe_->stag(0x123);
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(region->registered);
  EXPECT_EQ(region->key, 0x45u);
  EXPECT_EQ(region->pd, 3u);
  EXPECT_EQ(region->rights, 0x04u);
  EXPECT_TRUE(region->remote);
  EXPECT_EQ(region->length, 0x1000u);
  EXPECT_EQ(region->address, 0x7000u);
  EXPECT_EQ(region->physical, 0x9000u);
  ASSERT_NE(pe_->stag(0x124), nullptr);
  EXPECT_TRUE(pe_->stag(0x124)->window);
  const sim::Lan40gPeStag* shared = pe_->stag(0x125);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->parent, 0x123u);
  EXPECT_EQ(shared->length, 0x1000u);
  EXPECT_EQ(shared->physical, 0x9000u);
  EXPECT_EQ(shared->key, 0x67u);
  Run({
      {"deallocate", kPeDeallocateStag, {{8, kPd3}, {16, 0x123 << 8}}, kRegion},
      {"deallocate again", kPeDeallocateStag, {{8, kPd3}, {16, 0x123 << 8}}, kRegion, kPeErrorRecord},
  });
  EXPECT_EQ(pe_->stag(0x123), nullptr);
  EXPECT_EQ(pe_->stags().size(), 2u);
}

// A context built by hand, bit by bit: each field comes from its own bits,
// and the table says which quadwords and bits software writes.
TEST(SimLan40gPeContext, TheDecoderReadsEachFieldFromItsBits) {
  std::array<std::uint8_t, kQpContextBytes> bytes{};
  const auto set = [&](std::uint32_t qword, std::uint64_t value) { sim::SetEntryQword(bytes, qword, value); };
  set(0, std::uint64_t{0b10} << 62 | std::uint64_t{1} << 47 | std::uint64_t{0x3FF} << 32 | std::uint64_t{0b1001} << 28 |
             std::uint64_t{0b101} << 19 | std::uint64_t{0b11} << 8 | 0b1000010);
  set(8, 0x1122334455667788);
  set(16, 0x99AABBCCDDEEFF00);
  set(24, 0xABCD123456789A5F);
  set(48, std::uint64_t{0xF123} << 48 | std::uint64_t{0x4567} << 32 | std::uint64_t{0x3FFF} << 16 | 0xFFFF);
  set(56, std::uint64_t{0x7FFF} << 48 | std::uint64_t{0x5} << 40 | std::uint64_t{0x6} << 32 | std::uint64_t{0x9} << 28 |
              std::uint64_t{0b1010} << 20 | 0xABCDE);
  set(72, 0x0000000100000002);
  set(120, 0x0000000D0000000C);
  set(128, std::uint64_t{0x3F} << 48 | 0x5CA);
  set(136, std::uint64_t{0x2222} << 32 | 0x1111);
  set(152, std::uint64_t{0x77} << 32 | 0xEE);
  set(160, std::uint64_t{0x155} << 48 | std::uint64_t{0x1FF} << 33 | std::uint64_t{1} << 29 | std::uint64_t{1} << 26 |
               std::uint64_t{0b11} << 16 | 0x2A);
  set(168, 0xFEEDFACECAFEBEEF);
  set(176, std::uint64_t{0xABC} << 32 | std::uint64_t{0x3FF} << 16 | 0x2211);
  set(192, 0x0000000700000008);
  const sim::Lan40gQpContext c = sim::DecodeLan40gQpContext(bytes);
  EXPECT_EQ(c.b[0], 2u);
  EXPECT_EQ(c.b[16], 1u);
  EXPECT_EQ(c.t[0], 0u);
  EXPECT_EQ(c.t[9], 5u);
  EXPECT_EQ(c.rq_wqe_shift, 3u);
  EXPECT_EQ(c.qp_bytes, (std::array<std::uint64_t, 7>{0, 0x11, 0x22, 1, 0, 1, 0})) << "bit 28 byte 5, 31 byte 3";
  EXPECT_EQ(c.h, (std::array<std::uint64_t, 5>{0, 0x1111, 0x2222, 0x3FF, 1}));
  EXPECT_EQ(c.b[1], 2u);
  EXPECT_EQ(c.sq_address, 0x1122334455667788u);
  EXPECT_EQ(c.rq_address, 0x99AABBCCDDEEFF00u);
  EXPECT_EQ(c.t[10], 0x5Fu);
  EXPECT_EQ(c.rq_size_encoding, 0xAu);
  EXPECT_EQ(c.sq_size_encoding, 0x9u);
  EXPECT_EQ(c.t[11], 0x78u);
  EXPECT_EQ(c.t[12], 0u);
  EXPECT_EQ(c.t[13], 0x56u);
  EXPECT_EQ(c.u, (std::array<std::uint64_t, 4>{0x1234, 0xABCD, 0x4567, 0x123}));
  EXPECT_EQ(c.d[4], 0x3FFFu);
  EXPECT_EQ(c.d[5], 0xABCDEu);
  EXPECT_EQ(c.t[14], 0u);
  EXPECT_EQ(c.t[15], 1u);
  EXPECT_EQ(c.t[22], 0u);
  EXPECT_EQ(c.t[23], 1u);
  EXPECT_EQ(c.t[16], 9u);
  EXPECT_EQ(c.t[18], 6u);
  EXPECT_EQ(c.t[17], 5u);
  EXPECT_EQ(c.w, (std::array<std::uint64_t, 4>{0x1FF, 0x155, 0x7FFF, 0x77}));
  EXPECT_EQ(c.v[0], 2u);
  EXPECT_EQ(c.v[1], 1u);
  EXPECT_EQ(c.v[12], 0xCu);
  EXPECT_EQ(c.v[13], 0xDu);
  EXPECT_EQ(c.d[6], 0x5CAu);
  EXPECT_EQ(c.t[21], 0x3Fu);
  EXPECT_EQ(c.b[17], 0xEEu);
  EXPECT_EQ(c.b[2], 0x2Au);
  EXPECT_EQ(c.b[3], 3u);
  EXPECT_EQ(c.b[12], 1u) << "bit 26 is B12, 27 B11";
  EXPECT_EQ(c.b[11], 0u);
  EXPECT_EQ(c.b[7], 1u) << "bit 29";
  EXPECT_EQ(c.context_value, 0xFEEDFACECAFEBEEFu);
  EXPECT_EQ(c.device_values, (std::array<std::uint64_t, 2>{0x3FF, 0xABC}));
  EXPECT_EQ(c.d[8], 8u);
  EXPECT_EQ(c.d[7], 7u);

  // Without TCP and iWARP parts: quadwords 0, 8, 16, 24, 56, 136, 168, 176,
  // quadword 0 holding only bits 8-9, 28-41 and 47, quadword 24 bits 8-15
  // and quadword 56 nothing.
  EXPECT_EQ(sim::Lan40gQpContextQwords(false, false),
            1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 7 | 1u << 17 | 1u << 21 | 1u << 22);
  EXPECT_EQ(sim::Lan40gQpContextBits(0, false, false), 0x000083FFF0000300u);
  EXPECT_EQ(sim::Lan40gQpContextBits(24, false, false), 0xFF00u);
  EXPECT_EQ(sim::Lan40gQpContextBits(56, false, false), 0u);
  EXPECT_EQ(sim::Lan40gQpContextBits(56, false, true), 0x7FFF000000000000u);
  EXPECT_EQ(sim::Lan40gQpContextQwords(true, true), (1u << 25) - 1) << "every quadword from 0 to 192";
  EXPECT_EQ(sim::Lan40gQpContextBits(152, true, true), 0xFF000000FFu);
  // Every field reads back what its bits hold, through the member the table names.
  std::array<std::uint8_t, kQpContextBytes> ones;
  ones.fill(0xFF);
  const sim::Lan40gQpContext all = sim::DecodeLan40gQpContext(ones);
  for (const sim::Lan40gQpContextField& field : sim::Lan40gQpContextFields()) {
    EXPECT_EQ(sim::Lan40gQpContextValue(all, field), field.mask() >> field.shift) << field.name;
  }
}

}  // namespace

// The data path: two QPs on one engine whose quad-hash entries have their
// ports swapped, each with its own CQ, a CEQ, and registered regions.
class SimLan40gPeWork : public SimLan40gPe {
 public:
  static constexpr std::uint32_t kPd = 5;
  static constexpr std::uint32_t kAddress = 0x0A000002;  // both connections' remote address
  static constexpr std::uint64_t kContextValueA = 0x11110000;
  static constexpr std::uint64_t kContextValueB = 0x22220000;
  // Regions: A's source (index 1), B's target (index 2), another PD's (3),
  // one for remote access (4, rights bits 2 and 3; 5, none).
  static constexpr std::uint32_t kStagA = 1 << 8 | 0x11;
  static constexpr std::uint32_t kStagB = 2 << 8 | 0x22;
  static constexpr std::uint32_t kStagOtherPd = 3 << 8 | 0x33;
  static constexpr std::uint32_t kStagRemote = 4 << 8 | 0x44;
  static constexpr std::uint32_t kStagNoRights = 5 << 8 | 0x55;
  static constexpr std::uint32_t kBytes = 256;

  struct Qp {
    std::uint32_t id = 0;
    sim::DmaBlock context{}, shadow{}, sq{}, rq{};
    std::uint32_t cq = 0;
    sim::DmaBlock cq_ring{};
    std::uint32_t sq_head = 0, rq_head = 0;
    bool sq_polarity = false, rq_polarity = false;
  };

  void SetUp() override {
    SimLan40gPe::SetUp();
    Up();
    CreateCcq();
    ceq_ = Block(8 * 8);
    Run({{"CEQ 1", kPeCreateCeq, {{16, 8}, {32, ceq_.physical}}, 1}});
    a_ = MakeQp(1, 1, 4791, 4792, kContextValueA);
    b_ = MakeQp(2, 2, 4792, 4791, kContextValueB);
    for (const auto& [stag, pd, block, rights] :
         {std::tuple{kStagA, kPd, &source_, 0u}, std::tuple{kStagB, kPd, &target_, 0u},
          std::tuple{kStagOtherPd, kPd + 1, &other_, 0u}, std::tuple{kStagRemote, kPd, &remote_, 0xCu},
          std::tuple{kStagNoRights, kPd, &plain_, 0u}}) {
      *block = Block(kBytes);
      Register(stag, pd, *block, rights);
    }
    for (std::uint32_t i = 0; i < kBytes; ++i)
      static_cast<std::uint8_t*>(source_.host)[i] = static_cast<std::uint8_t>(i);
  }

  void Register(std::uint32_t stag, std::uint32_t pd, const sim::DmaBlock& block, std::uint32_t rights) {
    const std::uint64_t index = stag >> 8;
    Run({{"allocate", kPeAllocateStag, {{8, kBytes | std::uint64_t{pd} << 48}, {16, index << 8}}, Bit(43)},
         {"register",
          kPeRegisterMr,
          {{8, kBytes | std::uint64_t{pd} << 48}, {16, (stag & 0xFF) | index << 8}, {32, block.physical}},
          Bit(43) | std::uint64_t{rights} << 48}});
  }

  // A QP with a send ring of 16 quanta and a receive ring of 4 one-quantum
  // WQEs, its CQ (`cq`, on CEQ 1) for both, and its quad-hash entry.
  Qp MakeQp(std::uint32_t id, std::uint32_t cq, std::uint32_t local_port, std::uint32_t remote_port,
            std::uint64_t context_value, std::uint32_t address = kAddress, std::uint64_t type = 0) {
    Qp qp{.id = id, .context = Block(256), .shadow = Block(64), .sq = Block(32 * 16), .rq = Block(32 * 4), .cq = cq};
    qp.cq_ring = Block(32 * 8);
    Run({{"CQ", kPeCreateCq, {{0, 8}, {8, 0xC000 + cq}, {32, qp.cq_ring.physical}}, cq | 1u << 24 | Bit(49)}});
    SetQ(qp.context, 8, qp.sq.physical);
    SetQ(qp.context, 16, qp.rq.physical);
    SetQ(qp.context, 24, 0u << 8 | 2u << 12 | std::uint64_t{local_port} << 32 | std::uint64_t{remote_port} << 48);
    SetQ(qp.context, 32, address);
    SetQ(qp.context, 56, std::uint64_t{kPd} << 48);
    SetQ(qp.context, 64, std::uint64_t{kPd} << 48);  // where a datagram QP's context keeps it
    SetQ(qp.context, 136, cq | std::uint64_t{cq} << 32);
    SetQ(qp.context, 168, context_value);
    Run({{"QP", kPeCreateQp, {{16, qp.context.physical}, {40, qp.shadow.physical}}, id | type << 48}});
    QuadHash(qp, local_port, remote_port, address, 1);
    return qp;
  }
  // The QP's type-1 entry: `manage` 1 adds it, 0 deletes it.
  void QuadHash(const Qp& qp, std::uint32_t local_port, std::uint32_t remote_port, std::uint32_t address,
                std::uint64_t manage) {
    Run({{"quad hash",
          kPeManageQuadHash,
          {{8, remote_port | local_port << 16 | std::uint64_t{qp.id} << 32},
           {40, std::uint64_t{address} << 32},
           {56, std::uint64_t{address - 1} << 32}},
          1ull << 42 | Bit(60) | manage << 61}});
  }

  // A send WQE of `quanta` at the QP's head: quadwords as given, the header
  // (opcode, valid bit) last; the padding and ring wrap are the caller's.
  std::uint32_t PostSend(Qp& qp, std::uint32_t opcode, std::map<std::uint32_t, std::uint64_t> body,
                         std::uint64_t header = Bit(62), std::uint32_t quanta = 1) {
    const std::uint32_t slot = qp.sq_head;
    if (slot == 0) qp.sq_polarity = !qp.sq_polarity;
    qp.sq_head = (qp.sq_head + quanta) % 16;
    for (std::uint32_t q = 0; q < 32 * quanta; q += 8) {
      if (q != 24) SetQ(qp.sq, 32 * slot + q, body.contains(q) ? body[q] : 0);
    }
    SetQ(qp.sq, 32 * slot + 24, header | std::uint64_t{opcode} << 32 | std::uint64_t{qp.sq_polarity} << 63);
    return slot;
  }
  void PostReceive(Qp& qp, std::uint32_t stag, std::uint64_t length) {
    const std::uint32_t slot = qp.rq_head;
    if (slot == 0) qp.rq_polarity = !qp.rq_polarity;
    qp.rq_head = (qp.rq_head + 1) % 4;
    SetQ(qp.rq, 32 * slot, 0);
    SetQ(qp.rq, 32 * slot + 8, length | std::uint64_t{stag} << 32);
    SetQ(qp.rq, 32 * slot + 16, 0);
    SetQ(qp.rq, 32 * slot + 24, std::uint64_t{qp.rq_polarity} << 63);
  }
  void Ring(const Qp& qp) { Write(kWqeDoorbell, qp.id); }
  static std::uint64_t Fragment(std::uint32_t stag, std::uint64_t length) { return length | std::uint64_t{stag} << 32; }
  std::uint64_t Cqe(const Qp& qp, std::uint32_t entry, std::size_t offset) {
    return Q(qp.cq_ring, 32 * entry + offset);
  }
  std::uint32_t Shadow(const Qp& qp) { return static_cast<std::uint32_t>(Q(qp.shadow, 0)); }
  const std::uint8_t* Bytes(const sim::DmaBlock& block) { return static_cast<const std::uint8_t*>(block.host); }

  sim::DmaBlock ceq_, source_, target_, other_, remote_, plain_;
  Qp a_, b_;
};

TEST_F(SimLan40gPeWork, ASendLandsInThePeersReceiveAndBothComplete) {
  ASSERT_EQ(pe_->qps().size(), 2u);
  PostReceive(b_, kStagB, kBytes);
  Write(kCqArm, b_.cq);  // armed: one CEQ entry at its next CQE, not at the one after
  const std::uint64_t moved = pe_->counters().bytes_moved;
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 40)}});
  EXPECT_EQ(Shadow(a_), 0u) << "nothing runs before the doorbell";
  Ring(a_);
  EXPECT_EQ(Shadow(a_), 1u);
  EXPECT_EQ(pe_->counters().bytes_moved - moved, 40u);
  EXPECT_EQ(std::memcmp(Bytes(target_), Bytes(source_), 40), 0);
  EXPECT_EQ(Bytes(target_)[40], 0);

  // B's receive: the bytes, B's context value, its position, valid 1.
  EXPECT_EQ(Cqe(b_, 0, 0), 40u);
  EXPECT_EQ(Cqe(b_, 0, 8), kContextValueB);
  EXPECT_EQ(Cqe(b_, 0, 24), Bit(63));
  // A's send: opcode and position, the send bit.
  EXPECT_EQ(Cqe(a_, 0, 0), 40u);
  EXPECT_EQ(Cqe(a_, 0, 8), kContextValueA);
  EXPECT_EQ(Cqe(a_, 0, 24), Bit(63) | Bit(62) | std::uint64_t{kWqeSend} << 56);
  EXPECT_EQ(Q(ceq_, 0), Bit(63) | (0xC000 + b_.cq)) << "B's CQ was armed";
  EXPECT_EQ(Q(ceq_, 8), 0u) << "A's was not";

  // The next receive, a send two quanta long after an unsignaled NOP that
  // pads it to an even quantum: positions 2 (its WQE) and 4 (the shadow).
  PostReceive(b_, kStagB, kBytes);
  PostSend(a_, kWqeNop, {}, 0);
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 8)}, {32, 8}, {40, Fragment(kStagA, 24)}},
           Bit(62) | std::uint64_t{1} << 38, 2);
  Ring(a_);
  EXPECT_EQ(Shadow(a_), 4u);
  EXPECT_EQ(Cqe(b_, 1, 0), 32u);
  EXPECT_EQ(Cqe(b_, 1, 24), Bit(63) | std::uint64_t{1} << 32) << "B's second receive WQE";
  EXPECT_EQ(Cqe(a_, 1, 24), Bit(63) | Bit(62) | std::uint64_t{kWqeSend} << 56 | std::uint64_t{2} << 32);
  EXPECT_EQ(Cqe(a_, 2, 24), 0u) << "the NOP was not signaled";
  EXPECT_EQ(std::memcmp(Bytes(target_), Bytes(source_), 32), 0) << "both fragments, in order";
  EXPECT_EQ(Q(ceq_, 8), 0u) << "one CEQ entry per arming";

  // A NOP software posted while the engine lagged (no doorbell) runs at
  // another QP's doorbell; the control path's RTR message at a modify.
  PostSend(a_, kWqeNop, {});
  Ring(b_);
  EXPECT_EQ(Shadow(a_), 5u);
  PostSend(a_, kWqeRdmaWrite, {}, 0);
  Run({{"modify A", kPeModifyQp, {{16, a_.context.physical}, {40, a_.shadow.physical}}, a_.id}});
  EXPECT_EQ(Shadow(a_), 6u);
  EXPECT_EQ(Cqe(a_, 3, 24), 0u) << "the RTR message was not signaled";
}

TEST_F(SimLan40gPeWork, TheEngineRefusesWhatItsStagsAndPeersDoNotAllowBeforeAnyDataMoves) {
  struct Case {
    const char* name;
    std::uint32_t opcode;
    std::map<std::uint32_t, std::uint64_t> body;
    std::uint64_t header;            // bits 0-31 the remote STag
    std::uint32_t codes;             // major << 8 | minor
    std::uint32_t receive_stag = 0;  // a receive (of `receive_length`) B posts first
    std::uint64_t receive_length = 0;
  } const kCases[] = {
      {"no receive posted at the peer", kWqeSend, {{8, Fragment(kStagA, 8)}}, 0, 0x0400},
      {"a write of 0x7FC00000 bytes", kWqeRdmaWrite, {{8, Fragment(kStagA, 0x7FC00000)}}, kStagRemote, 0x0203},
      {"a write past the remote region",
       kWqeRdmaWrite,
       {{8, Fragment(kStagA, 8)}, {16, kBytes - 4}},
       kStagRemote,
       0x0203},
      {"a write without the remote right", kWqeRdmaWrite, {{8, Fragment(kStagA, 8)}}, kStagNoRights, 0x0204},
      {"a read without the remote right", kWqeRdmaRead, {{8, Fragment(kStagA, 8)}}, kStagNoRights, 0x0204},
      {"an opcode the engine does not know", 7, {}, 0, 0x0107},
      // A refused send leaves the peer's receive (16 bytes) where it is.
      {"a tag nobody registered", kWqeSend, {{8, Fragment(7 << 8, 8)}}, 0, 0x0201, kStagB, 16},
      {"the right index with the wrong key", kWqeSend, {{8, Fragment(kStagA ^ 1, 8)}}, 0, 0x0201},
      {"another PD's region", kWqeSend, {{8, Fragment(kStagOtherPd, 8)}}, 0, 0x0202},
      {"past the region's end", kWqeSend, {{0, 8}, {8, Fragment(kStagA, kBytes - 7)}}, 0, 0x0203},
      {"a receive too small", kWqeSend, {{8, Fragment(kStagA, 64)}}, 0, 0x0500},
      {"a receive into another PD's region", kWqeSend, {{8, Fragment(kStagA, 8)}}, 0, 0x0202, kStagOtherPd, 64},
  };
  std::uint32_t cqe = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.receive_stag != 0) PostReceive(b_, c.receive_stag, c.receive_length);
    const std::uint64_t moved = pe_->counters().bytes_moved;
    const std::uint32_t slot = PostSend(a_, c.opcode, c.body, Bit(62) | c.header);
    Ring(a_);
    EXPECT_EQ(pe_->counters().bytes_moved, moved);
    const std::uint64_t header = Cqe(a_, cqe % 8, 24);
    EXPECT_EQ(header >> 63, (cqe / 8 + 1) % 2) << "the pass's polarity";
    EXPECT_NE(header & Bit(55), 0u) << "error";
    EXPECT_EQ((header >> 16 & 0xFF) << 8 | (header & 0xFF), c.codes);
    EXPECT_EQ(header >> 32 & 0x3FFF, slot);
    EXPECT_EQ(Cqe(a_, cqe % 8, 0), 0u);
    ++cqe;
  }
  // The receives the peer took and could not fill completed with an error too.
  EXPECT_EQ(Cqe(b_, 0, 24) >> 16 & 0xFF, kWqeErrorLength);
  EXPECT_EQ(Cqe(b_, 1, 24) >> 16 & 0xFF, kWqeErrorStag);
  EXPECT_NE(Cqe(b_, 1, 24) & Bit(55), 0u);

  // The fault switch: an unsignaled send completes with the codes asked for.
  pe_->faults.wqe_errors = {{kWqeSend, 0x00120034}};
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 8)}}, 0);
  Ring(a_);
  EXPECT_EQ(Cqe(a_, cqe % 8, 24) & 0xFF00FF, 0x120034u);
}

// A description's `pe.wqe_errors`: a send the peer could take is not run
// and completes, unsignaled, with the error bit and the codes given; the
// peer's receive stays posted.
class SimLan40gPeWqeErrors : public SimLan40gPeWork {
 public:
  SimLan40gPeWqeErrors() {
    described_ = "pe = {wqe_errors = [{opcode = " + std::to_string(kWqeSend) + ", major = 0x12, minor = 0x34}]}\n";
  }
};

TEST_F(SimLan40gPeWqeErrors, ASendOfTheOpcodeFailsWithItsCodes) {
  PostReceive(b_, kStagB, kBytes);
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 8)}}, 0);
  Ring(a_);
  const std::uint64_t header = Cqe(a_, 0, 24);
  EXPECT_NE(header & Bit(55), 0u) << "error";
  EXPECT_EQ(header & 0xFF00FF, 0x120034u);
  EXPECT_EQ(Cqe(b_, 0, 24), 0u) << "nothing delivered";
  EXPECT_EQ(Bytes(target_)[1], 0u);
  // Another opcode runs as ever.
  PostSend(a_, kWqeRdmaWrite, {{8, Fragment(kStagA, 8)}, {16, 0}}, Bit(62) | kStagRemote);
  Ring(a_);
  EXPECT_EQ(Cqe(a_, 1, 24) & Bit(55), 0u);
}

TEST_F(SimLan40gPeWork, RdmaWritesReadsAndInlineSendsMoveTheirDataAndInvalidateBindAndFastRegisterChangeTags) {
  auto* remote = static_cast<std::uint8_t*>(remote_.host);
  for (std::uint32_t i = 0; i < kBytes; ++i) remote[i] = static_cast<std::uint8_t>(0xFF - i);
  // Write 16 bytes at the remote region's offset 8; read its first 16 into B's region.
  PostSend(a_, kWqeRdmaWrite, {{8, Fragment(kStagA, 16)}, {16, 8}}, Bit(62) | kStagRemote);
  PostSend(a_, kWqeRdmaRead, {{0, 0}, {8, Fragment(kStagB, 16)}, {16, 0}}, Bit(62) | kStagRemote);
  Ring(a_);
  EXPECT_EQ(std::memcmp(remote + 8, Bytes(source_), 16), 0);
  EXPECT_EQ(remote[7], 0xFF - 7);
  EXPECT_EQ(std::memcmp(Bytes(target_), remote, 16), 0);
  EXPECT_EQ(Cqe(a_, 0, 0), 16u);
  EXPECT_EQ(Cqe(a_, 1, 24) >> 56 & 0x3F, kWqeRdmaRead);

  // An inline send of 20 bytes (two quanta: bytes 16-19 from the WQE's byte 32).
  PostReceive(b_, kStagB, kBytes);
  PostSend(a_, kWqeSend, {{0, 0x0706050403020100}, {8, 0x0F0E0D0C0B0A0908}, {32, 0x13121110}},
           Bit(62) | Bit(57) | std::uint64_t{20} << 48, 2);
  Ring(a_);
  EXPECT_EQ(Shadow(a_), 4u);
  for (std::uint8_t i = 0; i < 20; ++i) EXPECT_EQ(Bytes(target_)[i], i);
  EXPECT_EQ(Cqe(b_, 0, 0), 20u);

  // A send that invalidates B's region: the receive CQE names it, and the
  // next send into it is refused.
  PostReceive(b_, kStagB, kBytes);
  PostSend(a_, kWqeSendInvalidate, {{8, Fragment(kStagA, 4)}}, Bit(62) | kStagB);
  Ring(a_);
  EXPECT_EQ(Cqe(b_, 1, 16), kStagB);
  EXPECT_NE(Cqe(b_, 1, 24) & Bit(53), 0u);
  EXPECT_TRUE(pe_->stag(2)->invalidated);

  // A local invalidate of A's region, then its fast register with a new key.
  PostSend(a_, kWqeLocalInvalidate, {{8, std::uint64_t{kStagA} << 32}});
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 4)}});
  Ring(a_);
  EXPECT_EQ(Cqe(a_, 5, 24) >> 16 & 0xFF, kWqeErrorStag);
  PostSend(a_, kWqeFastRegister, {{0, 0}, {8, 0}, {16, source_.physical}}, Bit(62) | 1u << 8 | 0x66);
  PostSend(a_, kWqeRdmaWrite, {{8, Fragment(1 << 8 | 0x66, 4)}, {16, 0}}, Bit(62) | kStagRemote);
  Ring(a_);
  EXPECT_EQ(Cqe(a_, 7, 24) & Bit(55), 0u) << "the tag's new key reaches the region again";
  EXPECT_EQ(pe_->stag(1)->key, 0x66u);

  // A window (index 6) bound over the remote region's bytes 64-95 with the
  // write right: a write through it lands there, one past it is refused.
  Run({{"window", kPeAllocateStag, {{8, std::uint64_t{kPd} << 48}, {16, 6 << 8}}, 0}});
  PostSend(a_, kWqeBind, {{0, 32}, {8, kStagRemote | std::uint64_t{6 << 8} << 32}, {16, 64}},
           Bit(62) | std::uint64_t{0x8} << 48);
  PostSend(a_, kWqeRdmaWrite, {{8, Fragment(1 << 8 | 0x66, 4)}, {16, 28}}, Bit(62) | 6 << 8);
  PostSend(a_, kWqeRdmaWrite, {{8, Fragment(1 << 8 | 0x66, 4)}, {16, 29}}, Bit(62) | 6 << 8);
  Ring(a_);
  EXPECT_EQ(pe_->stag(6)->parent, 4u);
  EXPECT_EQ(std::memcmp(remote + 64 + 28, Bytes(source_), 4), 0);
  EXPECT_EQ(Cqe(a_, 1, 24) >> 63, 0u) << "the CQ's second pass";
  EXPECT_EQ(Cqe(a_, 1, 24) & Bit(55), 0u);
  EXPECT_EQ(Cqe(a_, 2, 24) >> 16 & 0xFF, kWqeErrorStag);
}

TEST_F(SimLan40gPeWork, AQpWithoutAReceiveRingTakesItsReceivesFromItsPdsSrq) {
  const sim::DmaBlock srq = Block(4 * 64);
  Run({{"SRQ", kPeCreateSrq, {{0, 1u << 4}, {16, std::uint64_t{kPd} << 16}, {32, srq.physical}}, 9}});
  SetQ(b_.context, 16, 0);
  Run({{"B without a receive ring", kPeModifyQp, {{16, b_.context.physical}, {40, b_.shadow.physical}}, b_.id}});
  constexpr std::uint64_t kCopy = 0xC0FFEE40;
  pe_->work.logging = true;
  for (std::uint32_t slot = 0; slot < 2; ++slot) {
    SetQ(srq, 64 * slot + 8, Fragment(kStagB, kBytes));
    SetQ(srq, 64 * slot + 16, kCopy + 64 * slot);
    SetQ(srq, 64 * slot + 24, Bit(63));
  }
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 12)}});
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 24)}});
  Ring(a_);
  EXPECT_EQ(Cqe(b_, 0, 0), 12u);
  EXPECT_EQ(Cqe(b_, 0, 8), kCopy) << "the SRQ WQE's copy";
  EXPECT_EQ(Cqe(b_, 1, 8), kCopy + 64);
  EXPECT_EQ(Cqe(b_, 1, 24), Bit(63) | Bit(52) | std::uint64_t{2} << 32) << "slot 1 in 32-byte quanta";
  EXPECT_EQ(pe_->qp(b_.id)->received, 2u);
  EXPECT_EQ(pe_->work.back(), (sim::Lan40gPeWork{.qp = a_.id, .slot = 1, .opcode = kWqeSend, .bytes = 24}));
}

TEST_F(SimLan40gPeWork, PushesMulticastContextsAndAddressVectorsAreKept) {
  PostReceive(b_, kStagB, kBytes);
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 8)}});
  for (std::uint32_t i = 0; i < kPushAreaBytes / 4; ++i) Write(kPushArea + 4 * i, 0x100 + i);
  Write(kPushDoorbell, a_.id);
  ASSERT_EQ(pe_->pushes.size(), 1u);
  EXPECT_EQ(pe_->pushes[0].qp, a_.id);
  EXPECT_EQ(pe_->pushes[0].area[1], 0x0000010300000102u);
  EXPECT_EQ(Shadow(a_), 1u) << "the push doorbell wakes the QP";

  const sim::DmaBlock group = Block(64);
  SetQ(group, 0, 0x0001000080000002);
  SetQ(group, 56, 0x77);
  Run({{"multicast", 0x26, {{16, group.physical}}, 4096},
       {"a context nowhere", 0x27, {{16, 0xF0000000}}, 4096, kPeErrorMemory},
       {"address vector", 0x1C, {{8, 0xABCD000000000000}, {32, 0x0A000009}}, 3}});
  ASSERT_TRUE(pe_->multicast().contains(4096));
  EXPECT_EQ(pe_->multicast().at(4096).opcode, 0x26u);
  EXPECT_EQ(pe_->multicast().at(4096).context[0], 0x0001000080000002u);
  EXPECT_EQ(pe_->multicast().at(4096).context[7], 0x77u);
  ASSERT_TRUE(pe_->address_vectors().contains(3));
  EXPECT_EQ(pe_->address_vectors().at(3)[1], 0xABCD000000000000u);
  EXPECT_EQ(pe_->address_vectors().at(3)[4], 0x0A000009u);
}

TEST_F(SimLan40gPeWork, ASendReachesOnlyTheQpWhoseEntryMatchesItsPortsAndAddress) {
  // D has B's ports swapped the same way but another address; once B's
  // entry is gone a send of A's reaches nobody, D's receive untouched.
  Qp d = MakeQp(4, 4, 4792, 4791, 0x44440000, 0x0B000002);
  PostReceive(d, kStagB, kBytes);
  QuadHash(b_, 4792, 4791, kAddress, 0);
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 8)}});
  Ring(a_);
  EXPECT_EQ(Cqe(a_, 0, 24) >> 16 & 0xFF, kWqeErrorNoReceive);
  EXPECT_EQ(Cqe(d, 0, 24), 0u);
  // Back in the table, B takes the next one.
  QuadHash(b_, 4792, 4791, kAddress, 1);
  PostReceive(b_, kStagB, kBytes);
  PostSend(a_, kWqeSend, {{8, Fragment(kStagA, 8)}});
  Ring(a_);
  EXPECT_EQ(Cqe(b_, 0, 0), 8u);
  EXPECT_EQ(Cqe(d, 0, 24), 0u);

  // A datagram QP's send leaves the adapter: it completes, nothing lands here.
  Qp datagram = MakeQp(5, 5, 4000, 4792, 0x55550000, kAddress, 2);
  PostSend(datagram, kWqeSend, {{8, Fragment(kStagA, 8)}});
  Ring(datagram);
  EXPECT_EQ(Cqe(datagram, 0, 0), 8u);
  EXPECT_EQ(Cqe(datagram, 0, 24) & Bit(55), 0u);
  EXPECT_EQ(Cqe(d, 0, 24), 0u);
}
