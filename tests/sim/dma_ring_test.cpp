// The descriptor-ring engine on a tiny family of one transmit and one
// receive queue: packets gathered to their end and marked done, the head
// and its write-back word, tags inserted, frames stored across buffers in
// each format, the enables, what it owns, addresses outside memory and the
// fault switches; then the same roads on rings a family describes itself
// with descriptors of its own layout.
#include "sim/devices/blocks/dma_ring/dma_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

#include "sim/hardware/dma.h"

namespace {

using sim::DescriptorFormat;

// The family's registers: a transmit queue at 0x00, a receive queue at
// 0x100, the units' enables at 0x200 (bit 0 transmit, bit 1 receive).
constexpr std::uint32_t kTx = 0x00;
constexpr std::uint32_t kRx = 0x100;
constexpr std::uint32_t kBaseLow = 0x00, kBaseHigh = 0x04, kLength = 0x08, kHead = 0x10, kTail = 0x18;
constexpr std::uint32_t kEnableRegister = 0x28, kWritebackLow = 0x38, kWritebackHigh = 0x3C;
constexpr std::uint32_t kUnits = 0x200;

constexpr std::uint32_t kEop = 0x01000000, kRs = 0x08000000, kVle = 0x40000000;

std::vector<sim::Register> RingRows() {
  std::vector<sim::Register> rows;
  for (std::uint32_t queue : {kTx, kRx}) {
    for (std::uint32_t r :
         {kBaseLow, kBaseHigh, kLength, kHead, kTail, kEnableRegister, kWritebackLow, kWritebackHigh}) {
      rows.push_back({.name = "Q", .offset = queue + r, .width = 4});
    }
  }
  rows.push_back({.name = "UNITS", .offset = kUnits, .width = 4, .reset = 3});
  return rows;
}

sim::DmaQueueRegisters Queue(std::uint32_t at) {
  return {.base_low = at + kBaseLow,
          .base_high = at + kBaseHigh,
          .length = at + kLength,
          .head = at + kHead,
          .tail = at + kTail,
          .enable = sim::DmaEnableBit{.offset = at + kEnableRegister, .mask = 1},
          .head_writeback_low = at + kWritebackLow,
          .head_writeback_high = at + kWritebackHigh};
}

std::vector<std::uint8_t> Pattern(std::size_t bytes, std::uint8_t seed) {
  std::vector<std::uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
  return data;
}

class DmaRings : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kSlots = 8;

  sim::DmaRingFamily Family() {
    sim::DmaRingFamily family;
    family.transmit.push_back(Queue(kTx));
    family.receive.push_back(Queue(kRx));
    family.unit_enabled = [this](bool transmit) { return (registers.Value(kUnits) & (transmit ? 1 : 2)) != 0; };
    family.receive_buffer_bytes = [this](std::uint32_t) { return buffer_bytes; };
    family.receive_format = [this](std::uint32_t) { return format; };
    family.writes_hash = true;
    family.transmitted = [this](std::uint32_t queue, std::span<const std::uint8_t> frame) {
      sent.emplace_back(frame.begin(), frame.end());
      sent_from.push_back(queue);
    };
    family.complemented = [this] { return complemented; };
    return family;
  }

  void SetUp() override {
    rings.memory = &memory;
    tx_ring = *dma.Allocate(kSlots * 16);
    rx_ring = *dma.Allocate(kSlots * 16);
    data = *dma.Allocate(0x4000);
    for (auto [queue, ring] : {std::pair{kTx, tx_ring}, std::pair{kRx, rx_ring}}) {
      W(queue + kBaseLow, static_cast<std::uint32_t>(ring.physical));
      W(queue + kBaseHigh, static_cast<std::uint32_t>(ring.physical >> 32));
      W(queue + kLength, kSlots * 16);
      W(queue + kEnableRegister, 1);
    }
  }

  void W(std::uint32_t offset, std::uint32_t value) { registers.Write(offset, value, 4); }
  std::uint32_t R(std::uint32_t offset) { return static_cast<std::uint32_t>(registers.Value(offset)); }
  std::uint32_t* Slot(const sim::DmaBlock& ring, std::uint32_t slot) {
    return static_cast<std::uint32_t*>(ring.host) + 4 * slot;
  }
  // A transmit descriptor for `bytes` copied to `offset` of the data block.
  void Post(std::uint32_t slot, const std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t w2,
            std::uint32_t w3 = 0) {
    std::memcpy(static_cast<std::uint8_t*>(data.host) + offset, bytes.data(), bytes.size());
    const std::uint64_t address = data.physical + offset;
    std::uint32_t* d = Slot(tx_ring, slot);
    d[0] = static_cast<std::uint32_t>(address);
    d[1] = static_cast<std::uint32_t>(address >> 32);
    d[2] = w2 | static_cast<std::uint32_t>(bytes.size());
    d[3] = w3;
  }
  // Receive descriptors `first` to `last` point at 256-byte pieces of the data block.
  void Offer(std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t slot = first; slot <= last; ++slot) {
      const std::uint64_t address = data.physical + 0x1000 + 0x100 * slot;
      std::uint32_t* d = Slot(rx_ring, slot);
      d[0] = static_cast<std::uint32_t>(address);
      d[1] = static_cast<std::uint32_t>(address >> 32);
      d[2] = d[3] = 0;
    }
  }
  const std::uint8_t* Received(std::uint32_t slot) {
    return static_cast<const std::uint8_t*>(data.host) + 0x1000 + 0x100 * slot;
  }

  sim::Clock clock;
  sim::PhysicalMemory memory;
  sim::DmaPool dma{memory};
  sim::RegisterFile registers{clock, 0x400, RingRows()};
  std::uint32_t buffer_bytes = 256;
  DescriptorFormat format = DescriptorFormat::kLegacy;
  bool complemented = false;
  std::vector<std::vector<std::uint8_t>> sent;
  std::vector<std::uint32_t> sent_from;  // each frame's queue
  sim::DmaRings rings{registers, Family()};
  sim::DmaBlock tx_ring, rx_ring, data;
};

TEST_F(DmaRings, ATailWriteSendsEachPacketToItsEndMarksDoneWhereAskedAndMovesTheHead) {
  const auto a = Pattern(40, 1), b = Pattern(24, 2), c = Pattern(60, 3);
  Post(0, a, 0, 0);                 // first fragment: no end, no status asked
  Post(1, b, 0x100, kEop | kRs);    // its end
  Post(2, c, 0x200, kEop);          // a packet that asks no status
  const sim::DmaBlock word = *dma.Allocate(4);
  W(kTx + kWritebackLow, static_cast<std::uint32_t>(word.physical) | 1);
  W(kTx + kWritebackHigh, static_cast<std::uint32_t>(word.physical >> 32));
  W(kTx + kTail, 3);
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::uint8_t> joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  EXPECT_EQ(sent[0], joined);
  EXPECT_EQ(sent[1], c);
  EXPECT_EQ(sent_from, (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(Slot(tx_ring, 0)[3] & 1, 0u);
  EXPECT_EQ(Slot(tx_ring, 1)[3] & 1, 1u);
  EXPECT_EQ(Slot(tx_ring, 2)[3] & 1, 0u);
  EXPECT_EQ(R(kTx + kHead), 3u);
  EXPECT_EQ(*static_cast<std::uint32_t*>(word.host), 3u);
  EXPECT_EQ(rings.counters.frames_sent, 2u);

  // A packet whose end is not posted yet waits at the head; without bit 0
  // the head word is left alone.
  W(kTx + kWritebackLow, static_cast<std::uint32_t>(word.physical));
  Post(3, a, 0, kRs);
  W(kTx + kTail, 4);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(R(kTx + kHead), 3u);
  Post(4, b, 0x100, kEop);
  W(kTx + kTail, 5);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], joined);
  EXPECT_EQ(Slot(tx_ring, 3)[3] & 1, 1u) << "marked once its packet went";
  EXPECT_EQ(R(kTx + kHead), 5u);
  EXPECT_EQ(*static_cast<std::uint32_t*>(word.host), 3u);
}

TEST_F(DmaRings, ContextsCarryNoDataAndTagsComeFromTheDescriptorOrTheAdvancedContext) {
  const auto frame = Pattern(30, 9);
  std::uint32_t* context = Slot(tx_ring, 0);
  context[0] = 0x0123u << 16 | 0x1C0E;  // an advanced context: its tag, header lengths
  context[2] = 0x20200000;
  Post(1, frame, 0, 0x20300000 | kEop | kVle);      // advanced data: the context's tag
  Post(2, frame, 0, kEop | kVle, 0x0456u << 16);   // legacy: its own W3 tag
  Slot(tx_ring, 3)[2] = 0x20000000 | kEop;          // an extended context with the end bit: still no frame
  Post(4, frame, 0, 0x20100000 | kEop);            // extended data, no tag
  W(kTx + kTail, 5);
  ASSERT_EQ(sent.size(), 3u);
  auto tagged = [&frame](std::uint16_t tag) {
    std::vector<std::uint8_t> bytes = frame;
    bytes.insert(bytes.begin() + 12, {0x81, 0x00, static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag)});
    return bytes;
  };
  EXPECT_EQ(sent[0], tagged(0x0123));
  EXPECT_EQ(sent[1], tagged(0x0456));
  EXPECT_EQ(sent[2], frame);
  EXPECT_EQ(R(kTx + kHead), 5u);
}

// Inverted rings: software's words are read complemented, and whatever the
// device completes comes back whole and plain, so its buffer address tells
// software it was written back.
TEST_F(DmaRings, InvertedDescriptorsAreReadComplementedAndWrittenBackPlainAndWhole) {
  complemented = true;
  const auto frame = Pattern(40, 5);
  auto invert = [this](const sim::DmaBlock& ring, std::uint32_t slot) {
    for (int w = 0; w < 4; ++w) Slot(ring, slot)[w] = ~Slot(ring, slot)[w];
  };
  Post(0, frame, 0, kEop | kRs);
  const std::array<std::uint32_t, 4> posted = {Slot(tx_ring, 0)[0], Slot(tx_ring, 0)[1], Slot(tx_ring, 0)[2],
                                               Slot(tx_ring, 0)[3]};
  invert(tx_ring, 0);
  Post(1, frame, 0x100, kEop);  // asks no status: stays as software left it
  invert(tx_ring, 1);
  const std::uint32_t untouched = Slot(tx_ring, 1)[3];
  W(kTx + kTail, 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], frame);
  EXPECT_EQ(Slot(tx_ring, 0)[0], posted[0]);
  EXPECT_EQ(Slot(tx_ring, 0)[1], posted[1]);
  EXPECT_EQ(Slot(tx_ring, 0)[2], posted[2]);
  EXPECT_EQ(Slot(tx_ring, 0)[3], posted[3] | 1);
  EXPECT_EQ(Slot(tx_ring, 1)[3], untouched);

  for (DescriptorFormat f : {DescriptorFormat::kLegacy, DescriptorFormat::kAdvanced}) {
    SCOPED_TRACE(static_cast<int>(f));
    format = f;
    const std::uint32_t slot = R(kRx + kHead);
    Offer(slot, slot);
    const std::uint64_t buffer = data.physical + 0x1000 + 0x100 * slot;
    invert(rx_ring, slot);
    W(kRx + kTail, slot + 1);
    ASSERT_TRUE(rings.Receive(frame));
    EXPECT_EQ(0, std::memcmp(Received(slot), frame.data(), frame.size())) << "the buffer is the complemented address";
    const std::uint32_t* d = Slot(rx_ring, slot);
    if (f == DescriptorFormat::kLegacy) {
      EXPECT_EQ(d[0], static_cast<std::uint32_t>(buffer));
      EXPECT_EQ(d[1], static_cast<std::uint32_t>(buffer >> 32));
      EXPECT_EQ(d[2], frame.size());
      EXPECT_EQ(d[3], 0x3u);
    } else {
      EXPECT_EQ(d[1], 0u);
      EXPECT_EQ(d[2], 0x3u);
      EXPECT_EQ(d[3], frame.size());
    }
  }
}

TEST_F(DmaRings, AStoppedQueueOrUnitSendsNothingUntilEnabled) {
  Post(0, Pattern(20, 1), 0, kEop);
  W(kTx + kEnableRegister, 0);
  W(kTx + kTail, 1);
  W(kUnits, 2);
  W(kTx + kEnableRegister, 1);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(R(kTx + kHead), 0u);
  rings.faults.transmit_stalled = true;  // the tail write is ignored, so the enable must send
  W(kUnits, 3);
  W(kTx + kTail, 1);
  EXPECT_TRUE(sent.empty());
  rings.faults.transmit_stalled = false;
  W(kTx + kEnableRegister, 1);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(R(kTx + kHead), 1u);
}

TEST_F(DmaRings, AFrameFillsBuffersFromTheHeadInTheQueuesFormat) {
  const auto frame = Pattern(600, 5);
  struct Case {
    DescriptorFormat format;
    std::uint32_t length_word, length_shift, status_word, tag_word, tag_shift;
  } const kCases[] = {
      {DescriptorFormat::kLegacy, 2, 0, 3, 3, 16},
      {DescriptorFormat::kExtended, 3, 0, 2, 3, 16},
      {DescriptorFormat::kAdvanced, 3, 0, 2, 3, 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    format = c.format;
    W(kRx + kHead, 6);
    W(kRx + kTail, 2);  // slots 6, 7, 0 and 1 are the hardware's
    Offer(0, 7);
    const sim::DmaReceiveInfo info{.crc_error = true, .vlan = 0x0ABC, .hash_type = 3, .hash = 0xCAFEF00D};
    ASSERT_TRUE(rings.Receive(frame, info));
    EXPECT_EQ(R(kRx + kHead), 1u);
    const std::uint32_t lengths[] = {256, 256, 88};
    const std::uint32_t slots[] = {6, 7, 0};
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t* d = Slot(rx_ring, slots[i]);
      const bool last = i == 2;
      EXPECT_EQ(d[c.length_word] & 0xFFFF, lengths[i]);
      EXPECT_EQ(d[c.status_word] & 0xFF, last ? 0x0Bu : 0x01u) << "done; end of packet and VLAN on the last";
      EXPECT_EQ(d[c.tag_word] >> c.tag_shift, last ? 0x0ABCu : 0u);
      EXPECT_EQ(std::memcmp(Received(slots[i]), frame.data() + 256 * i, lengths[i]), 0);
    }
    const std::uint32_t* end = Slot(rx_ring, 0);
    if (c.format == DescriptorFormat::kLegacy) {
      EXPECT_EQ((end[3] >> 8) & 0xFF, 0x01u) << "CRC error";
      EXPECT_NE(end[0], 0u) << "the buffer address stays";
    } else {
      EXPECT_EQ(end[2] & 0xFFF00000, 0x01000000u) << "CRC error";
      EXPECT_EQ(end[0], 3u);
      EXPECT_EQ(end[1], 0xCAFEF00Du);
    }
    EXPECT_EQ(Slot(rx_ring, 1)[2] | Slot(rx_ring, 1)[3], 0u) << "the tail's slot is software's";
  }
}

// The packet type and an offload engine's verdict go on a frame's last
// descriptor of the formats that have room for them, never on legacy.
TEST_F(DmaRings, PacketTypeAndOffloadVerdictsGoOnTheLastExtendedOrAdvancedDescriptor) {
  struct Case {
    const char* name;
    DescriptorFormat format;
    std::optional<std::uint8_t> offload;
    std::uint32_t w0, w2;  // of the last descriptor (done and end of packet in W2 when not legacy)
  } const kCases[] = {
      {"advanced, no engine", DescriptorFormat::kAdvanced, std::nullopt, 0x8352, 0x00000003},
      {"advanced, passed", DescriptorFormat::kAdvanced, 0, 0x8352, 0x00020003},
      {"advanced, failed", DescriptorFormat::kAdvanced, 0x18, 0x8352, 0x18020003},
      {"extended, failed", DescriptorFormat::kExtended, 0x08, 0x8352, 0x08020003},
      {"legacy", DescriptorFormat::kLegacy, 0x18, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    format = c.format;
    W(kRx + kHead, 0);
    W(kRx + kTail, 7);
    Offer(0, 7);
    const sim::DmaReceiveInfo info{.hash_type = 2, .packet_type = 0x835, .offload_errors = c.offload};
    ASSERT_TRUE(rings.Receive(Pattern(300, 4), info));
    const std::uint32_t* last = Slot(rx_ring, 1);
    if (c.format == DescriptorFormat::kLegacy) {
      EXPECT_EQ(last[3] & 0xFFFF, 0x03u) << "done and end of packet, no errors";
      EXPECT_EQ(last[2], 44u);
      continue;
    }
    EXPECT_EQ(last[0], c.w0);
    EXPECT_EQ(last[2], c.w2);
    EXPECT_EQ(Slot(rx_ring, 0)[0], 0u) << "nothing on the first";
    EXPECT_EQ(Slot(rx_ring, 0)[2], 0x1u);
  }
}

TEST_F(DmaRings, TheRingOwnsOnlyUpToTheOneBeforeTheTail) {
  Offer(0, 7);
  W(kRx + kTail, 0);
  EXPECT_FALSE(rings.Receive(Pattern(60, 1))) << "head = tail: nothing is the hardware's";
  W(kRx + kTail, 2);
  EXPECT_FALSE(rings.Receive(Pattern(600, 1))) << "three buffers needed, two owned";
  EXPECT_EQ(Slot(rx_ring, 0)[3], 0u);
  EXPECT_EQ(R(kRx + kHead), 0u);
  EXPECT_EQ(rings.counters.frames_missed, 2u);
  ASSERT_TRUE(rings.Receive(Pattern(500, 1)));
  EXPECT_EQ(R(kRx + kHead), 2u);
  W(kRx + kEnableRegister, 0);
  W(kRx + kTail, 5);
  EXPECT_FALSE(rings.Receive(Pattern(60, 1))) << "the queue is stopped";
  EXPECT_EQ(rings.counters.frames_received, 1u);
}

TEST_F(DmaRings, AddressesNoMemoryHoldsAndRingsOutOfRangeAreCountedNeverFollowed) {
  Post(0, Pattern(20, 1), 0, kEop | kRs);
  Slot(tx_ring, 0)[0] = 0x1000;  // a buffer nowhere
  Slot(tx_ring, 0)[1] = 0;
  W(kTx + kTail, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::vector<std::uint8_t>(20, 0)) << "reads nothing";
  EXPECT_EQ(rings.counters.dma_faults, 1u);
  EXPECT_EQ(Slot(tx_ring, 0)[3] & 1, 1u);

  W(kRx + kBaseLow, 0x2000);  // a ring nowhere
  W(kRx + kBaseHigh, 0);
  W(kRx + kTail, 4);
  EXPECT_TRUE(rings.Receive(Pattern(60, 1)));
  EXPECT_EQ(rings.counters.dma_faults, 4u) << "the descriptor read, the data and the write-back";

  W(kTx + kBaseLow, 0x3000);  // a transmit ring nowhere: the walk stops at the fetch
  W(kTx + kBaseHigh, 0);
  W(kTx + kTail, 3);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(R(kTx + kHead), 1u);
  EXPECT_EQ(rings.counters.dma_faults, 5u);

  W(kTx + kTail, 9);  // beyond a ring of 8
  W(kRx + kHead, 8);
  EXPECT_FALSE(rings.Receive(Pattern(60, 1)));
  EXPECT_EQ(rings.counters.ring_faults, 2u);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(DmaRings, FaultSwitchesMisreportWhatSoftwareReads) {
  const sim::DmaBlock word = *dma.Allocate(4);
  W(kTx + kWritebackLow, static_cast<std::uint32_t>(word.physical) | 1);
  W(kTx + kWritebackHigh, static_cast<std::uint32_t>(word.physical >> 32));
  rings.faults.transmit_done_never = true;
  rings.faults.head_word = kSlots;
  rings.faults.transmit_head = kSlots + 3;
  Post(0, Pattern(20, 1), 0, kEop | kRs);
  W(kTx + kTail, 1);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(Slot(tx_ring, 0)[3] & 1, 0u);
  EXPECT_EQ(*static_cast<std::uint32_t*>(word.host), kSlots);
  EXPECT_EQ(R(kTx + kHead), kSlots + 3);

  rings.faults.receive_done_never = true;
  rings.faults.receive_length = 0x7000;
  rings.faults.receive_head = kSlots;
  Offer(0, 7);
  W(kRx + kTail, 7);
  ASSERT_TRUE(rings.Receive(Pattern(60, 1)));
  EXPECT_EQ(Slot(rx_ring, 0)[2], 0x7000u) << "a length past the buffer";
  EXPECT_EQ(Slot(rx_ring, 0)[3] & 1, 0u);
  EXPECT_EQ(R(kRx + kHead), kSlots);
  rings.faults.receive_stalled = true;
  EXPECT_FALSE(rings.Receive(Pattern(60, 1)));
}

TEST(DmaRingsPresence, AQueueWhoseRegistersTheFileLacksIsNotThere) {
  sim::Clock clock;
  const std::vector<sim::Register> rows = RingRows();
  sim::RegisterFile registers{clock, 0x400, rows};
  sim::DmaRingFamily family;
  family.transmit = {Queue(kTx), Queue(0x300)};
  sim::DmaRings rings(registers, family);
  EXPECT_TRUE(rings.Present(true, 0));
  EXPECT_FALSE(rings.Present(true, 1));
  EXPECT_FALSE(rings.Enabled(true, 1));
  EXPECT_FALSE(rings.Receive(std::vector<std::uint8_t>(60)));
  rings.Transmit(1);  // nothing to walk, nothing to fault
  EXPECT_EQ(rings.counters.ring_faults, 0u);
}

}  // namespace

// Rings a family describes itself (in place of the ring registers) with
// descriptors of its own layout: a toy codec whose transmit descriptor is
// the buffer address, then a qword of type (bits 0-3, 1 a context), end of
// packet (bit 4), report (bit 5), insert the tag (bit 7), length (bits
// 34-47) and tag (bits 48-63), completed as type 0xF; whose receive
// descriptor is the buffer address, written back as a qword at byte 8 of
// done (bit 0), end of packet (bit 1), CRC error (bit 2) and length (from
// bit 38), the rest zero.
class DmaRingsSourced : public ::testing::Test {
 public:  // the fault table's steps reach the fixture
  static constexpr std::uint32_t kSlots = 8;
  static constexpr std::uint64_t kEnd = 0x10, kReport = 0x20, kInsert = 0x80, kContext = 0x1;

  struct Place {
    std::optional<sim::DmaRingPlace> ring;
    std::vector<std::uint32_t> heads_set;  // every head the device kept
  };

  static std::uint64_t Qword(std::span<const std::uint8_t> d, std::size_t at) {
    std::uint64_t v = 0;
    std::memcpy(&v, d.data() + at, 8);
    return v;
  }
  static void SetQword(std::span<std::uint8_t> d, std::size_t at, std::uint64_t v) { std::memcpy(d.data() + at, &v, 8); }

  static sim::DmaDescriptorCodec Codec() {
    sim::DmaDescriptorCodec codec;
    codec.read_transmit = [](std::span<const std::uint8_t> d) {
      const std::uint64_t q = Qword(d, 8);
      sim::DmaTransmitDescriptor t{.buffer = Qword(d, 0),
                                   .length = static_cast<std::uint32_t>(q >> 34 & 0x3FFF),
                                   .end_of_packet = (q & kEnd) != 0,
                                   .context = (q & 0xF) == kContext,
                                   .report = (q & kReport) != 0};
      if ((q & kInsert) != 0) t.vlan = static_cast<std::uint16_t>(q >> 48);
      return t;
    };
    codec.complete_transmit = [](std::span<std::uint8_t> d) { SetQword(d, 8, Qword(d, 8) | 0xF); };
    codec.receive_buffer = [](std::span<const std::uint8_t> d) { return Qword(d, 0); };
    codec.complete_receive = [](std::span<std::uint8_t> d, const sim::DmaReceiveCompletion& c) {
      std::fill(d.begin(), d.end(), 0);
      SetQword(d, 8, (c.done ? 1u : 0u) | (c.end_of_packet ? 2u : 0u) | (c.crc_error ? 4u : 0u) |
                         std::uint64_t{c.length} << 38);
    };
    return codec;
  }

  sim::DmaRingFamily Family() {
    sim::DmaRingFamily family;
    for (std::uint32_t at : {kTx, kRx}) {
      sim::DmaQueueRegisters q{
          .tail = at + kTail, .enable = sim::DmaEnableBit{.offset = at + kEnableRegister, .mask = 1}, .sourced = true};
      (at == kTx ? family.transmit : family.receive).push_back(q);
    }
    family.ring_source.ring = [this](bool transmit, std::uint32_t) { return (transmit ? tx : rx).ring; };
    family.ring_source.set_head = [this](bool transmit, std::uint32_t, std::uint32_t head) {
      Place& place = transmit ? tx : rx;
      place.heads_set.push_back(head);
      if (place.ring) place.ring->head = head;
    };
    family.receive_buffer_bytes = [](std::uint32_t) { return 128u; };
    family.codec = Codec();
    family.transmitted = [this](std::uint32_t, std::span<const std::uint8_t> frame) {
      sent.emplace_back(frame.begin(), frame.end());
    };
    return family;
  }

  void SetUp() override {
    rings.memory = &memory;
    tx_ring = *dma.Allocate(kSlots * 32);
    rx_ring = *dma.Allocate(kSlots * 32);
    data = *dma.Allocate(0x4000);
    word = *dma.Allocate(4);
    tx.ring = sim::DmaRingPlace{.base = tx_ring.physical, .count = kSlots, .head_writeback = word.physical};
    rx.ring = sim::DmaRingPlace{.base = rx_ring.physical, .count = kSlots, .buffer_bytes = 256};
    registers.Write(kTx + kEnableRegister, 1, 4);
    registers.Write(kRx + kEnableRegister, 1, 4);
  }

  std::uint8_t* Descriptor(const sim::DmaBlock& ring, std::uint32_t slot, std::uint32_t bytes = 16) {
    return static_cast<std::uint8_t*>(ring.host) + bytes * slot;
  }
  std::uint64_t Status(const sim::DmaBlock& ring, std::uint32_t slot, std::uint32_t bytes = 16) {
    return Qword({Descriptor(ring, slot, bytes), 16}, 8);
  }
  void Post(std::uint32_t slot, const std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint64_t bits) {
    if (!bytes.empty()) std::memcpy(static_cast<std::uint8_t*>(data.host) + offset, bytes.data(), bytes.size());
    const std::span<std::uint8_t> d(Descriptor(tx_ring, slot), 16);
    SetQword(d, 0, data.physical + offset);
    SetQword(d, 8, bits | std::uint64_t{bytes.size()} << 34);
  }
  void Offer(std::uint32_t bytes) {
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
      const std::span<std::uint8_t> d(Descriptor(rx_ring, slot, bytes), bytes);
      std::fill(d.begin(), d.end(), 0xEE);
      SetQword(d, 0, data.physical + 0x1000 + 0x100 * slot);
    }
  }
  const std::uint8_t* Received(std::uint32_t slot) {
    return static_cast<const std::uint8_t*>(data.host) + 0x1000 + 0x100 * slot;
  }
  std::uint32_t Word() { return *static_cast<std::uint32_t*>(word.host); }

  sim::Clock clock;
  sim::PhysicalMemory memory;
  sim::DmaPool dma{memory};
  sim::RegisterFile registers{clock, 0x400, RingRows()};
  Place tx, rx;
  std::vector<std::vector<std::uint8_t>> sent;
  sim::DmaRings rings{registers, Family()};
  sim::DmaBlock tx_ring, rx_ring, data, word;
};

TEST_F(DmaRingsSourced, ATailWriteSendsFromTheSourcesRingAndTheHeadGoesBackToTheSource) {
  const auto a = Pattern(40, 1), b = Pattern(20, 2), c = Pattern(60, 3);
  Post(0, a, 0, 0);                       // first fragment
  Post(1, {}, 0, kContext | kEnd);        // a context between: no data, no end
  Post(2, b, 0x100, kEnd | kReport);      // its end, asking to be completed
  Post(3, c, 0x200, kEnd | kInsert | std::uint64_t{0x0123} << 48);
  registers.Write(kTx + kTail, 4, 4);
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::uint8_t> joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  EXPECT_EQ(sent[0], joined);
  std::vector<std::uint8_t> tagged = c;
  tagged.insert(tagged.begin() + 12, {0x81, 0x00, 0x01, 0x23});
  EXPECT_EQ(sent[1], tagged);
  EXPECT_EQ(Status(tx_ring, 2) & 0xF, 0xFu) << "completed";
  EXPECT_EQ(Status(tx_ring, 0) & 0xF, 0u);
  EXPECT_EQ(Status(tx_ring, 3) & 0xF, 0u) << "asked no completion";
  EXPECT_EQ(tx.heads_set, (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(Word(), 4u) << "the head word at the source's address";

  // A source without a ring (a queue whose context is gone): nothing sent, nothing counted.
  tx.ring.reset();
  Post(4, a, 0, kEnd);
  registers.Write(kTx + kTail, 5, 4);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(rings.counters.ring_faults, 0u);
}

TEST_F(DmaRingsSourced, ReceiveFillsDescriptorsOfEitherSizeWithTheSourcesBuffers) {
  struct Case {
    std::uint32_t descriptor_bytes, place_buffer, buffer, slots;
  } const kCases[] = {
      {16, 256, 256, 3},
      {32, 256, 256, 3},
      {32, 0, 128, 5},  // none in the place: the family's
  };
  const auto frame = Pattern(600, 5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.descriptor_bytes * 1000 + c.place_buffer);
    rx.ring->descriptor_bytes = c.descriptor_bytes;
    rx.ring->buffer_bytes = c.place_buffer;
    rx.ring->head = 0;
    rx.heads_set.clear();
    Offer(c.descriptor_bytes);
    registers.Write(kRx + kTail, kSlots - 1, 4);
    ASSERT_TRUE(rings.Receive(frame, {.crc_error = true}));
    EXPECT_EQ(rx.heads_set, (std::vector<std::uint32_t>{c.slots}));
    for (std::uint32_t slot = 0; slot < c.slots; ++slot) {
      const bool last = slot + 1 == c.slots;
      const std::uint32_t length = last ? 600 - c.buffer * slot : c.buffer;
      EXPECT_EQ(Status(rx_ring, slot, c.descriptor_bytes),
                (last ? 0x7u : 0x1u) | std::uint64_t{length} << 38);
      EXPECT_EQ(std::memcmp(Received(slot), frame.data() + c.buffer * slot, length), 0);
      const std::uint8_t* d = Descriptor(rx_ring, slot, c.descriptor_bytes);
      EXPECT_EQ(std::count(d + 16, d + c.descriptor_bytes, 0), c.descriptor_bytes - 16) << "written back whole";
    }
    EXPECT_EQ(Status(rx_ring, c.slots, c.descriptor_bytes), 0xEEEEEEEEEEEEEEEEu) << "the next is untouched";
  }
}

// The fault switches, and rings out of range, on rings a source describes.
TEST_F(DmaRingsSourced, FaultsAndRingsOutOfRange) {
  struct Case {
    const char* name;
    void (*arrange)(DmaRingsSourced&);
    bool sent, completed;
    std::uint32_t word, tx_ring_faults;
  } const kCases[] = {
      {"sound", [](DmaRingsSourced&) {}, true, true, 1, 0},
      {"never done", [](DmaRingsSourced& t) { t.rings.faults.transmit_done_never = true; }, true, false, 1, 0},
      {"head word lies", [](DmaRingsSourced& t) { t.rings.faults.head_word = 0x40; }, true, true, 0x40, 0},
      {"tail out of range", [](DmaRingsSourced& t) { t.registers.Set(kTx + kTail, kSlots); }, false, false,
       0xAAAA, 1},
      {"head out of range", [](DmaRingsSourced& t) { t.tx.ring->head = kSlots; }, false, false, 0xAAAA, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    rings.faults = {};
    rings.counters = {};
    sent.clear();
    tx.heads_set.clear();
    tx.ring->head = 0;
    registers.Set(kTx + kTail, 0);
    *static_cast<std::uint32_t*>(word.host) = 0xAAAA;
    Post(0, Pattern(60, 1), 0, kEnd | kReport);
    registers.Set(kTx + kTail, 1);
    c.arrange(*this);
    rings.Transmit(0);
    EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(Status(tx_ring, 0) & 0xF, c.completed ? 0xFu : 0u);
    EXPECT_EQ(Word(), c.word);
    EXPECT_EQ(rings.counters.ring_faults, c.tx_ring_faults);
    EXPECT_EQ(tx.heads_set.empty(), !c.sent) << "a ring out of range keeps its head";
  }

  // Receive: written back without done; a head out of range stores nothing.
  rings.counters = {};
  Offer(16);
  registers.Write(kRx + kTail, kSlots - 1, 4);
  rings.faults.receive_done_never = true;
  rings.faults.receive_length = 0x7000;
  ASSERT_TRUE(rings.Receive(Pattern(60, 1)));
  EXPECT_EQ(Status(rx_ring, 0), 0x2u | std::uint64_t{0x7000} << 38) << "no done bit, a length past the buffer";
  rx.ring->head = kSlots;
  EXPECT_FALSE(rings.Receive(Pattern(60, 1)));
  EXPECT_EQ(Status(rx_ring, 1), 0xEEEEEEEEEEEEEEEEu);
  EXPECT_EQ(rings.counters.frames_missed, 1u);
  EXPECT_EQ(rings.counters.ring_faults, 1u);
}
