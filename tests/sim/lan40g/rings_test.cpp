// The 40-gigabit model's queue path as software drives it: queue contexts
// in the host memory cache describe the rings, the enables follow their
// requests after the enable delay (or never), a tail write sends into the
// wire (MAC loopback, an echo peer, nothing) and what comes back lands in a
// receive ring with its write-back (a 1588 one latching both time
// stamps); tails out of range are counted and ignored; the kind's `queues`
// and `wire` keys.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lan40g/lan40g_description.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/hardware/dma.h"
#include "sim/hardware/memory.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"

namespace {

using lan40g_sim_test::ExpectRefusedKeys;
using lan40g_sim_test::Lan40gEntry;
using lan40g_sim_test::RefusedKeys;

using sim::Lan40g;

constexpr std::uint32_t kQueueSlots = 8;
constexpr std::uint32_t kFirstQueue = 2;  // the function's first queue: its queue q is absolute queue 2 + q
constexpr std::uint64_t kEnd = 0x10, kReport = 0x20, kChecksum = 0x40;
constexpr std::uint64_t kDescriptorDone = 0x1, kEndOfPacket = 0x2;

// Sets `width` bits of a context from bit `lsb`.
void Pack(std::uint8_t* context, unsigned lsb, unsigned width, std::uint64_t value) {
  for (unsigned i = 0; i < width; ++i) {
    const unsigned bit = lsb + i;
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    context[bit / 8] = static_cast<std::uint8_t>(((value >> i) & 1) != 0 ? context[bit / 8] | mask
                                                                         : context[bit / 8] & ~mask);
  }
}

std::uint64_t Qword(const std::uint8_t* at) {
  std::uint64_t v = 0;
  std::memcpy(&v, at, 8);
  return v;
}
void SetQword(std::uint8_t* at, std::uint64_t v) { std::memcpy(at, &v, 8); }

// A 60-byte broadcast frame, which the port takes out of reset.
std::vector<std::uint8_t> SeededFrame(std::uint8_t seed) {
  std::vector<std::uint8_t> frame(60);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = i < 6 ? 0xFF : static_cast<std::uint8_t>(seed + 3 * i);
  return frame;
}

// A model on a function whose bus-master accesses reach DMA blocks, its
// cache holding the contexts of absolute queues 0-3 in one direct segment
// (transmit contexts of 128 bytes from 0, receive contexts of 32 from 512).
class SimLan40gRings : public testing::Test {
 public:  // the cases' set-ups reach the fixture
  void SetUp() override {
    sim::Lan40gFirmwareSettings firmware = Lan40g::DefaultFirmware();
    for (sim::Lan40gCapability& cap : firmware.function_caps) {
      if (cap.id == 0x41 || cap.id == 0x42) cap = {.id = cap.id, .number = 2, .logical = 0, .physical = kFirstQueue};
    }
    nic_.reset();
    function_.emplace();
    function_->bus_memory = &memory_;
    nic_.emplace(clock_, firmware);
    nic_->Attach(*function_, 1);
    nic_->SetLogging(false);
    cache_ = Block(4096);
    Write(sim::lan40g::HmcObjectBase(sim::lan40g::kHmcTxQueue, 0), 0);
    Write(sim::lan40g::HmcObjectCount(sim::lan40g::kHmcTxQueue, 0), 4);
    Write(sim::lan40g::HmcObjectBase(sim::lan40g::kHmcRxQueue, 0), 512 / sim::lan40g::kHmcBaseUnit);
    Write(sim::lan40g::HmcObjectCount(sim::lan40g::kHmcRxQueue, 0), 4);
    Write(sim::lan40g::kPfSdRegisters.data_high, static_cast<std::uint32_t>(cache_.physical >> 32));
    Write(sim::lan40g::kPfSdRegisters.data_low,
          static_cast<std::uint32_t>(cache_.physical) | 1u << 2 | 0x3);  // one page, direct, valid
    Write(sim::lan40g::kPfSdRegisters.command, 0 | sim::lan40g::kSdWrite);
    data_ = Block(0x4000);
  }

  Lan40g& nic() { return *nic_; }
  void Write(std::uint32_t offset, std::uint32_t value) { nic_->registers.Write(offset, value, 4); }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic_->registers.Read(offset, 4)); }
  void Wait(std::uint64_t us) { clock_.AdvanceTo(clock_.Now() + us * 1000); }
  sim::DmaBlock Block(std::size_t size) {
    const std::optional<sim::DmaBlock> block = pool_.Allocate(size, 4096);
    EXPECT_TRUE(block.has_value());
    return block.value_or(sim::DmaBlock{});
  }
  std::uint8_t* Cache(std::uint32_t offset) { return static_cast<std::uint8_t*>(cache_.host) + offset; }
  std::uint8_t* Bytes(const sim::DmaBlock& block, std::uint32_t offset = 0) {
    return static_cast<std::uint8_t*>(block.host) + offset;
  }

  // Queue q's transmit ring and context (the head written back to `head_word` when given).
  sim::DmaBlock TransmitRing(std::uint32_t q, std::optional<std::uint64_t> head_word = std::nullopt) {
    const sim::DmaBlock ring = Block(kQueueSlots * 16);
    std::uint8_t* context = Cache(128 * (kFirstQueue + q));
    std::memset(context, 0, 128);
    Pack(context, 32, 57, ring.physical / 128);
    Pack(context, 161, 13, kQueueSlots);
    if (head_word) {
      Pack(context, 160, 1, 1);
      Pack(context, 192, 64, *head_word);
    }
    return ring;
  }
  // Queue q's receive ring and context, its descriptors offering 256-byte
  // pieces of the data block from 0x1000.
  sim::DmaBlock ReceiveRing(std::uint32_t q, bool wide) {
    const std::uint32_t bytes = wide ? 32 : 16;
    const sim::DmaBlock ring = Block(kQueueSlots * bytes);
    std::uint8_t* context = Cache(512 + 32 * (kFirstQueue + q));
    std::memset(context, 0, 32);
    Pack(context, 32, 57, ring.physical / 128);
    Pack(context, 89, 13, kQueueSlots);
    Pack(context, 102, 7, 2);  // 256-byte buffers
    Pack(context, 116, 1, wide ? 1 : 0);
    for (std::uint32_t slot = 0; slot < kQueueSlots; ++slot) {
      std::memset(Bytes(ring, bytes * slot), 0xEE, bytes);
      SetQword(Bytes(ring, bytes * slot), data_.physical + 0x1000 + 0x100 * slot);
    }
    return ring;
  }
  // Both queues q up (the delay waited out) and the receive ring handed over.
  void Start(std::uint32_t q) {
    Write(sim::lan40g::TransmitEnable(q), sim::lan40g::kQueueRequest);
    Write(sim::lan40g::ReceiveEnable(q), sim::lan40g::kQueueRequest);
    Wait(nic_->timings.queue_enable_us);
    Write(sim::lan40g::ReceiveTail(q), kQueueSlots - 1);
  }
  // A 60-byte frame in descriptor `slot` of `ring`, sent by the tail write.
  void Send(std::uint32_t q, const sim::DmaBlock& ring, std::uint32_t slot, const std::vector<std::uint8_t>& frame,
            std::uint64_t command) {
    std::memcpy(Bytes(data_, 0x100 * slot), frame.data(), frame.size());
    SetQword(Bytes(ring, 16 * slot), data_.physical + 0x100 * slot);
    SetQword(Bytes(ring, 16 * slot + 8), command | std::uint64_t{frame.size()} << 34);
    Write(sim::lan40g::TransmitTail(q), slot + 1);
  }

  sim::Clock clock_;
  sim::PhysicalMemory memory_;
  sim::DmaPool pool_{memory_};
  std::optional<sim::PciFunction> function_;  // a case may start over on a fresh one
  std::optional<Lan40g> nic_;
  sim::DmaBlock cache_, data_;
};

// A context-described ring sends into MAC loopback (0x1E2000 bit 15, bit 19
// clear) and the frame lands in the same queue's receive ring: done, end of
// packet and length written back; the transmit descriptor done (type 0xF)
// where it asked for status, or the head word where the context asks for it.
TEST_F(SimLan40gRings, AFrameLoopedBackAtTheMacLandsInTheReceiveRing) {
  struct Case {
    const char* name;
    std::uint32_t queue;
    bool wide, head_word;
  } const kCases[] = {
      {"queue 0, 16-byte descriptors", 0, false, false},
      {"queue 1, 32-byte descriptors, head word", 1, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const sim::DmaBlock word = Block(16);
    const sim::DmaBlock tx = TransmitRing(c.queue, c.head_word ? std::optional(word.physical) : std::nullopt);
    const sim::DmaBlock rx = ReceiveRing(c.queue, c.wide);
    Start(c.queue);
    Write(sim::lan40g::kMacConfig, sim::lan40g::kMacLoopback);
    const auto frame = SeededFrame(static_cast<std::uint8_t>(c.queue));
    Send(c.queue, tx, 0, frame, kEnd | kChecksum | (c.head_word ? 0 : kReport));
    EXPECT_EQ(Qword(Bytes(tx, 8)) & 0xF, c.head_word ? 0u : 0xFu);
    if (c.head_word) EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(Bytes(word)), 1u);
    const std::uint32_t bytes = c.wide ? 32 : 16;
    EXPECT_EQ(Qword(Bytes(rx, 8)), kDescriptorDone | kEndOfPacket | std::uint64_t{60} << 38);
    EXPECT_EQ(Qword(Bytes(rx, bytes + 8)), 0xEEEEEEEEEEEEEEEEu) << "the next is untouched";
    EXPECT_EQ(std::memcmp(Bytes(data_, 0x1000), frame.data(), frame.size()), 0);
    EXPECT_EQ(nic().wire.frames_sent, c.queue + 1);
    EXPECT_EQ(nic().Counter(sim::lan40g::kTxOctets), 64u * (c.queue + 1)) << "the counters see the traffic";
    EXPECT_EQ(nic().Counter(sim::lan40g::kRxBroadcast), c.queue + 1);
    Write(sim::lan40g::kMacConfig, sim::lan40g::kMacLoopback | sim::lan40g::kMacLoopbackOff);
  }
}

// A 1588 frame (EtherType 0x88F7) looped back at the MAC latches both
// stamps at the time it went, while stamping is on; another frame does not.
TEST_F(SimLan40gRings, ALooped1588FrameLatchesBothStamps) {
  const sim::DmaBlock tx = TransmitRing(0);
  ReceiveRing(0, false);
  Start(0);
  Write(sim::lan40g::kMacConfig, sim::lan40g::kMacLoopback);
  Write(sim::lan40g::kRxStampEnable, sim::lan40g::kStampEnable);
  Write(sim::lan40g::kTxStampEnable, sim::lan40g::kStampEnable);
  std::vector<std::uint8_t> frame = SeededFrame(1);
  Send(0, tx, 0, frame, kEnd | kReport);
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0u) << "not a 1588 frame";
  EXPECT_EQ(Read(sim::lan40g::kRxStampStatus), 0u);
  frame[12] = 0x88;
  frame[13] = 0xF7;
  const std::uint64_t sent_at =
      clock_.Now() / sim::lan40g::kTimeSyncTickNs * sim::lan40g::kTimeSyncTickNs;  // whole ticks
  Send(0, tx, 1, frame, kEnd | kReport);
  EXPECT_EQ(Read(sim::lan40g::kTxStampStatus), 0x1u);
  EXPECT_EQ(Read(sim::lan40g::kRxStampStatus), sim::lan40g::kRxStampValid);
  EXPECT_EQ(Read(sim::lan40g::TxStampLow(0)), sent_at) << "3 ns every 3 ns out of reset";
  EXPECT_EQ(Read(sim::lan40g::kRxStampLow), sent_at);
}

// Off the loopback the frame goes to the far end: an echo peer sends it
// back (with a bad check sequence: error bit 0 of the write-back), nothing
// there loses it.
TEST_F(SimLan40gRings, TheFarEndEchoesOrLosesTheFrame) {
  struct Case {
    const char* name;
    sim::WirePeer peer;
    bool lands;
    std::uint64_t errors;
  } const kCases[] = {
      {"echo", {.end = sim::WireEnd::kEcho}, true, 0},
      {"echo with bad check sequences", {.end = sim::WireEnd::kEcho, .crc_errors = true}, true, 1},
      {"nothing", {.end = sim::WireEnd::kNone}, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    nic().wire.peer = c.peer;
    const sim::DmaBlock tx = TransmitRing(0);
    const sim::DmaBlock rx = ReceiveRing(0, false);
    Start(0);
    Send(0, tx, 0, SeededFrame(7), kEnd | kReport);
    EXPECT_EQ(Qword(Bytes(tx, 8)) & 0xF, 0xFu) << "sent either way";
    EXPECT_EQ(Qword(Bytes(rx, 8)), c.lands ? kDescriptorDone | kEndOfPacket | c.errors << 19 | std::uint64_t{60} << 38
                                           : 0xEEEEEEEEEEEEEEEEu);
    EXPECT_EQ(nic().wire.frames_lost, c.lands ? 0u : 1u);
    EXPECT_EQ(nic().Counter(sim::lan40g::kCrcErrors), c.errors);
  }
}

// Bit 2 follows bit 0 after the enable delay; under the faults, or stuck,
// it never does; a queue that is not up sends nothing.
TEST_F(SimLan40gRings, TheEnableStatusFollowsTheRequestAfterTheDelayOrNever) {
  constexpr std::uint32_t kOn = sim::lan40g::kQueueStatus;
  struct Case {
    const char* name;
    bool never_enables, never_disables;
    std::optional<std::uint32_t> stuck;  // the status bit's stuck value
    std::uint32_t up, down;              // the status bit after the delay
  } const kCases[] = {
      {"sound", false, false, std::nullopt, kOn, 0},
      {"never enables", true, false, std::nullopt, 0, 0},
      {"never disables", false, true, std::nullopt, kOn, kOn},
      {"stuck clear", false, false, 0, 0, 0},
      {"stuck set", false, false, kOn, kOn, kOn},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    nic().timings.queue_enable_never = c.never_enables;
    nic().timings.queue_disable_never = c.never_disables;
    if (c.stuck) {
      for (const std::uint32_t offset : {sim::lan40g::TransmitEnable(1), sim::lan40g::ReceiveEnable(0)}) {
        nic().stuck_bits[offset] = {.mask = kOn, .value = *c.stuck};
      }
      nic().Apply();
    }
    const std::uint32_t delay = nic().timings.queue_enable_us;
    ASSERT_GT(delay, 0u);
    for (const std::uint32_t offset : {sim::lan40g::TransmitEnable(1), sim::lan40g::ReceiveEnable(0)}) {
      Write(offset, sim::lan40g::kQueueRequest | kOn);  // software cannot set the status
      EXPECT_EQ(Read(offset), sim::lan40g::kQueueRequest | c.stuck.value_or(0));
      Wait(delay);
      EXPECT_EQ(Read(offset), sim::lan40g::kQueueRequest | c.up);
      Write(offset, 0);
      Wait(delay - 1);
      EXPECT_EQ(Read(offset), c.up) << "not yet";
      Wait(1);
      EXPECT_EQ(Read(offset), c.down);
    }
  }
  // A tail written while the queue is down sends nothing; it goes once the queue is up.
  SetUp();
  Write(sim::lan40g::kMacConfig, sim::lan40g::kMacLoopback);
  const sim::DmaBlock tx = TransmitRing(0);
  Send(0, tx, 0, SeededFrame(1), kEnd | kReport);
  EXPECT_EQ(nic().wire.frames_sent, 0u);
  Write(sim::lan40g::TransmitEnable(0), sim::lan40g::kQueueRequest);
  Wait(nic().timings.queue_enable_us);
  EXPECT_EQ(nic().wire.frames_sent, 1u);
}

// A tail at or past the ring's count is counted and nothing moves; a queue
// past the function's count has no ring.
TEST_F(SimLan40gRings, ATailOutOfRangeIsCountedAndIgnored) {
  Write(sim::lan40g::kMacConfig, sim::lan40g::kMacLoopback);
  const sim::DmaBlock tx = TransmitRing(0);
  const sim::DmaBlock rx = ReceiveRing(0, false);
  Start(0);
  const auto frame = SeededFrame(1);
  std::memcpy(Bytes(data_), frame.data(), frame.size());
  SetQword(Bytes(tx, 0), data_.physical);
  SetQword(Bytes(tx, 8), kEnd | kReport | std::uint64_t{frame.size()} << 34);
  Write(sim::lan40g::TransmitTail(0), kQueueSlots);
  EXPECT_EQ(nic().wire.frames_sent, 0u);
  EXPECT_EQ(Qword(Bytes(tx, 8)) & 0xF, 0u);
  EXPECT_EQ(nic().rings().counters.ring_faults, 1u);

  Write(sim::lan40g::ReceiveTail(0), kQueueSlots + 3);
  Write(sim::lan40g::TransmitTail(0), 1);
  EXPECT_EQ(nic().wire.frames_sent, 1u);
  EXPECT_EQ(Qword(Bytes(rx, 8)), 0xEEEEEEEEEEEEEEEEu) << "nothing stored";
  EXPECT_EQ(nic().rings().counters.ring_faults, 2u);
  EXPECT_EQ(nic().rings().counters.frames_missed, 1u);

  Write(sim::lan40g::TransmitEnable(2), sim::lan40g::kQueueRequest);  // the function has two queues
  Wait(nic().timings.queue_enable_us);
  Write(sim::lan40g::TransmitTail(2), 1);
  EXPECT_EQ(nic().wire.frames_sent, 1u);
}

// `queues` gives the function's queue count (the capabilities and the
// allocation register follow it), `wire` the far end as every kind reads it.
TEST(SimLan40gRingsKind, QueuesAndWireKeys) {
  sim::Machine machine;
  ASSERT_EQ(
      machine.LoadDescription(Lan40gEntry(2, 0, "queues = 5\nwire = {peer = \"echo\", crc_errors = true}\n"), "m.toml"),
      "");
  Lan40g& nic = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 0));
  EXPECT_EQ(nic.registers.Read(sim::lan40g::kQueueAllocation, 4), sim::lan40g::kQueueValid | 4u << 16);
  EXPECT_EQ(nic.queue_count(), 5u);
  for (const sim::Lan40gCapability& cap : nic.firmware().settings.function_caps) {
    if (cap.id == 0x41 || cap.id == 0x42) EXPECT_EQ(cap.number, 5u) << cap.id;
  }
  EXPECT_EQ(nic.wire.peer, (sim::WirePeer{.end = sim::WireEnd::kEcho, .crc_errors = true}));

  const RefusedKeys kCases[] = {
      {"queues = 0\n", "adapter[0].queues"},
      {"queues = 129\n", "adapter[0].queues"},
      {"wire = \"cable\"\n", "adapter[0].wire"},
  };
  ExpectRefusedKeys(kCases);
}

}  // namespace
