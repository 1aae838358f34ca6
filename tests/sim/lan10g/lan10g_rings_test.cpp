// The 10-gigabit model's transmit/receive path, driven as software drives
// it: rings programmed through the registers in DMA blocks, a tail write,
// the frame back from the far end or the MAC loopback on receive queue 0 in
// the split-receive control's form, the queue map with its upper block, the
// queue enable's timing, the units, the filter control, RSS's choice of
// queue and the counters; and the `wire` and `queue_enable_us` keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/hardware/dma.h"
#include "sim/machine.h"
#include "support/host_ring.h"
#include "support/lan10g_entry.h"
#include "support/lan10g_frame.h"
#include "support/quilmet_run.h"

namespace {

using sim::Lan10g;
using sim::WireRoute;

constexpr std::uint32_t kSlots = 8;
constexpr std::uint32_t kBufferKb = 2;
constexpr std::uint32_t kBuffer = kBufferKb * 1024;
constexpr std::uint32_t kLegacyCommand = 0x0B000000;  // end of packet, insert FCS, report status

using lan10g_sim_test::Frame;

// One described function with transmit queue 0 and a receive queue (0
// unless said) of 8 descriptors in DMA memory, 2 KB receive buffers in the
// form asked, both units on and both queues enabled.
struct Port {
  explicit Port(std::uint16_t device_id, const std::string& keys = "wire = \"echo\"\n", bool advanced = false,
                std::uint32_t rx_block = 0x1000, std::uint32_t rx_split = 0x2100)
      : advanced(advanced), rx_block(rx_block) {
    EXPECT_EQ(
        machine.LoadDescription(lan10g_sim_test::Adapter(device_id, keys), (machine.files.cwd / "m.toml").string()),
        "");
    nic = machine.adapter<Lan10g>(sim::Pci::Key(3, 0, 0));
    if (nic == nullptr) return;
    tx_ring = *machine.dma.Allocate(kSlots * 16);
    rx_ring = *machine.dma.Allocate(kSlots * 16);
    buffers = *machine.dma.Allocate(kSlots * kBuffer);
    head_word = *machine.dma.Allocate(4);
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
      const std::uint64_t address = buffers.physical + slot * kBuffer;
      std::uint32_t* d = Descriptor(rx_ring, slot);
      d[0] = d[2] = static_cast<std::uint32_t>(address);
      d[1] = d[3] = static_cast<std::uint32_t>(address >> 32);
      if (!advanced) d[2] = d[3] = 0;
    }
    for (auto [block, ring] : {std::pair{0x6000u, tx_ring}, std::pair{rx_block, rx_ring}}) {
      W(block + sim::lan10g::kRingBaseLow, static_cast<std::uint32_t>(ring.physical));
      W(block + sim::lan10g::kRingBaseHigh, static_cast<std::uint32_t>(ring.physical >> 32));
      W(block + sim::lan10g::kRingLength, kSlots * 16);
      W(block + sim::lan10g::kRingHead, 0);
      W(block + sim::lan10g::kRingTail, 0);
    }
    W(0x6038, static_cast<std::uint32_t>(head_word.physical) | 1);
    W(0x603C, static_cast<std::uint32_t>(head_word.physical >> 32));
    W(rx_split, kBufferKb | (advanced ? 1u << 25 : 0));
    W(rx_block + 0x28, sim::lan10g::kQueueEnable);
    W(rx_block + sim::lan10g::kRingTail, kSlots - 1);
    W(0x6028, sim::lan10g::kQueueEnable);
    W(sim::lan10g::kReceiveControl, sim::lan10g::kReceiveUnitEnable);
    if (nic->personality != sim::Lan10gPersonality::kDorran)
      W(sim::lan10g::kDmaTransmitControl, sim::lan10g::kTransmitUnitEnable);
  }

  void W(std::uint32_t offset, std::uint32_t value) { nic->registers.Write(offset, value, 4); }
  std::uint32_t R(std::uint32_t offset) { return static_cast<std::uint32_t>(nic->registers.Read(offset, 4)); }
  static std::uint32_t* Descriptor(const sim::DmaBlock& ring, std::uint32_t slot) { return host_ring::Slot(ring, slot); }
  std::vector<std::uint8_t> ToStation(std::size_t bytes) {
    const auto address = nic->StationAddress();
    return Frame(bytes, {address.begin(), address.end()});
  }
  // Posts a frame in the queue's form and writes the tail.
  void Send(const std::vector<std::uint8_t>& frame) {
    host_ring::PostFrame(machine.dma, tx_ring, next_, frame,
                         advanced ? lan10g_sim_test::kAdvancedCommand : kLegacyCommand);
    next_ = (next_ + 1) % kSlots;
    W(0x6000 + sim::lan10g::kRingTail, next_);
  }
  // A receive write-back's length and status word, in the queue's form.
  std::uint32_t Length(std::uint32_t slot) { return Descriptor(rx_ring, slot)[advanced ? 3 : 2] & 0xFFFF; }
  std::uint32_t Status(std::uint32_t slot) {
    const std::uint32_t* d = Descriptor(rx_ring, slot);
    return advanced ? d[2] : d[3] & 0xFFFF;
  }
  // The frame stored from receive slot `slot` on.
  std::vector<std::uint8_t> Received(std::uint32_t slot) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t at = slot, n = 0; n < kSlots; at = (at + 1) % kSlots, ++n) {
      if ((Status(at) & 1) == 0) break;
      const auto* data = static_cast<const std::uint8_t*>(buffers.host) + at * kBuffer;
      bytes.insert(bytes.end(), data, data + Length(at));
      if ((Status(at) & 2) != 0) break;
    }
    return bytes;
  }

  sim::Machine machine;
  Lan10g* nic = nullptr;
  bool advanced;
  std::uint32_t rx_block;
  sim::DmaBlock tx_ring, rx_ring, buffers, head_word;
  std::uint32_t next_ = 0;
};

TEST(Lan10gModelRings, EveryGenerationsRingsCarryAFrameToItsEchoPeerAndBackInEitherForm) {
  for (const std::uint16_t device_id : {0x5107, 0x5208, 0x5400, 0x5600}) {
    for (const bool advanced : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << device_id << (advanced ? " advanced" : " legacy"));
      Port port(device_id, "wire = \"echo\"\n", advanced);
      ASSERT_NE(port.nic, nullptr);
      const auto small = port.ToStation(60), large = port.ToStation(5000);
      port.Send(small);
      port.Send(large);
      EXPECT_EQ(port.R(0x6010), 2u) << "the head follows the frames sent";
      EXPECT_EQ(*static_cast<std::uint32_t*>(port.head_word.host), 2u) << "and so does the head word";
      EXPECT_EQ(port.Descriptor(port.tx_ring, 1)[3] & 1, 1u) << "done";
      EXPECT_EQ(port.Length(0), 60u);
      EXPECT_EQ(port.Status(0) & 0xFF, 0x03u) << "done, end of packet";
      EXPECT_EQ(port.Received(0), small);
      EXPECT_EQ(port.Status(1) & 0xFF, 0x01u) << "the first of three buffers";
      EXPECT_EQ(port.Length(3), 5000u - 2 * kBuffer);
      EXPECT_EQ(port.Received(1), large);
      EXPECT_EQ(port.R(0x1010), 4u);
      for (const std::uint32_t counter : {sim::lan10g::kTotalTransmitted, sim::lan10g::kTotalReceived}) {
        EXPECT_EQ(port.R(counter), 2u) << std::hex << counter;
        EXPECT_EQ(port.R(counter), 0u) << "read to clear";
      }
      ASSERT_EQ(port.nic->wire.sent.size(), 2u);
      EXPECT_EQ(port.nic->wire.sent[0], (sim::SentFrame{small, WireRoute::kEcho}));
    }
  }
}

// Receive queues 0-63 in the first block, the rest from 0xD000; their
// split-receive control at 0x2100 + 4 q below 16, else + 0x14 in the block.
TEST(Lan10gModelRings, ReceiveQueuesAndTheirSplitControlSitWhereTheirNumberPutsThem) {
  struct Case {
    std::uint32_t queue, block, split;
  } const kCases[] = {
      {3, 0x10C0, 0x210C},
      {20, 0x1500, 0x1514},
      {70, 0xD180, 0xD194},
      {127, 0xDFC0, 0xDFD4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.queue);
    Port port(0x5208, "", true, c.block, c.split);
    ASSERT_NE(port.nic, nullptr);
    port.W(c.split, 1 | 1u << 25);  // 1 KB buffers
    const auto frame = port.ToStation(1500);
    ASSERT_TRUE(port.nic->rings().Receive(frame, {.hash_type = 1, .hash = 0x1234}, c.queue));
    EXPECT_EQ(port.R(c.block + sim::lan10g::kRingHead), 2u);
    EXPECT_EQ(port.Length(0), 1024u);
    EXPECT_EQ(port.Length(1), 476u);
    EXPECT_EQ(port.Descriptor(port.rx_ring, 1)[1], 0x1234u) << "the advanced form carries the hash";
  }
  Port dorran(0x5107);
  ASSERT_NE(dorran.nic, nullptr);
  EXPECT_TRUE(dorran.nic->rings().Present(false, 63));
  EXPECT_FALSE(dorran.nic->rings().Present(false, 64)) << "a dorran has 64 receive queues";
  EXPECT_TRUE(dorran.nic->rings().Present(true, 31));
  EXPECT_FALSE(dorran.nic->rings().Present(true, 32));
}

// A queue runs once its enable reads set: at once, some time after the
// write, or never; what was posted while it waited goes then; a 0 written
// stops it at once.
TEST(Lan10gModelRings, AQueueRunsOnceItsEnableReadsSet) {
  struct Case {
    const char* keys;
    bool at_once, after_40_us;
  } const kCases[] = {
      {"wire = \"echo\"\n", true, true},
      {"wire = \"echo\"\nqueue_enable_us = 40\n", false, true},
      {"wire = \"echo\"\nqueue_enable_us = \"never\"\n", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    Port port(0x5208, c.keys);
    ASSERT_NE(port.nic, nullptr);
    const auto frame = port.ToStation(60);
    port.Send(frame);
    EXPECT_EQ(port.R(0x6028) & sim::lan10g::kQueueEnable, c.at_once ? sim::lan10g::kQueueEnable : 0u);
    EXPECT_EQ(port.nic->wire.frames_sent, c.at_once ? 1u : 0u);
    port.machine.clock.AdvanceTo(port.machine.clock.Now() + 39 * sim::kMicrosecond);
    EXPECT_EQ(port.R(0x6028) & sim::lan10g::kQueueEnable, c.at_once ? sim::lan10g::kQueueEnable : 0u);
    port.machine.clock.AdvanceTo(port.machine.clock.Now() + 1 * sim::kMicrosecond);
    EXPECT_EQ(port.R(0x6028) & sim::lan10g::kQueueEnable, c.after_40_us ? sim::lan10g::kQueueEnable : 0u);
    EXPECT_EQ(port.R(0x1028) & sim::lan10g::kQueueEnable, c.after_40_us ? sim::lan10g::kQueueEnable : 0u);
    EXPECT_EQ(port.nic->wire.frames_sent, c.after_40_us ? 1u : 0u) << "sent as its queue came up";
    port.W(0x6000 + sim::lan10g::kRingTail, 1);  // software tries the tail again
    EXPECT_EQ(port.nic->wire.frames_sent, c.after_40_us ? 1u : 0u) << "sent once";
    EXPECT_EQ(port.Received(0), c.after_40_us ? frame : std::vector<std::uint8_t>{});
    port.W(0x6028, 0);
    EXPECT_EQ(port.R(0x6028) & sim::lan10g::kQueueEnable, 0u) << "stopped at once";
    port.Send(frame);
    EXPECT_EQ(port.nic->wire.frames_sent, c.after_40_us ? 1u : 0u);
  }
  // A 0 written while the enable waits stops the queue for good: it does
  // not come on when the wait ends.
  Port port(0x5208, "wire = \"echo\"\nqueue_enable_us = 40\n");
  ASSERT_NE(port.nic, nullptr);
  port.W(0x1028, sim::lan10g::kQueueEnable);
  port.machine.clock.AdvanceTo(port.machine.clock.Now() + 20 * sim::kMicrosecond);
  port.W(0x1028, 0);
  port.machine.clock.AdvanceTo(port.machine.clock.Now() + 100 * sim::kMicrosecond);
  EXPECT_EQ(port.R(0x1028) & sim::lan10g::kQueueEnable, 0u);
}

// The receive unit, the filter control's address filters and bad-frame
// switch, and the counters each frame moves.
TEST(Lan10gModelRings, TheFilterControlDecidesWhatIsStoredAndTheCountersSeeEveryFrame) {
  const std::vector<std::uint8_t> kOther = {0x02, 0, 0, 0, 0, 9}, kBroadcast(6, 0xFF), kGroup = {0x01, 0, 0x5E, 0, 0, 1};
  struct Case {
    const char* name;
    const char* keys;
    std::uint32_t receive_control, filter_control;
    std::optional<std::vector<std::uint8_t>> destination;  // none: the station address
    bool stored;
    std::uint32_t total, crc_errors;
  } const kCases[] = {
      {"receive unit off", "wire = \"echo\"\n", 0, 0x702, std::nullopt, false, 0, 0},
      {"the station address", "wire = \"echo\"\n", 1, 0, std::nullopt, true, 1, 0},
      {"another unicast address", "wire = \"echo\"\n", 1, 0x500, kOther, false, 1, 0},
      {"another, promiscuous", "wire = \"echo\"\n", 1, 0x200, kOther, true, 1, 0},
      {"broadcast refused", "wire = \"echo\"\n", 1, 0x300, kBroadcast, false, 1, 0},
      {"broadcast accepted", "wire = \"echo\"\n", 1, 0x400, kBroadcast, true, 1, 0},
      {"a group address, promiscuous", "wire = \"echo\"\n", 1, 0x100, kGroup, true, 1, 0},
      {"a bad frame dropped", "wire = { peer = \"echo\", crc_errors = true }\n", 1, 0x700, std::nullopt, false, 1, 1},
      {"a bad frame kept", "wire = { peer = \"echo\", crc_errors = true }\n", 1, 0x702, std::nullopt, true, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Port port(0x5208, c.keys);
    ASSERT_NE(port.nic, nullptr);
    port.W(sim::lan10g::kReceiveControl, c.receive_control);
    port.W(sim::lan10g::kFilterControl, c.filter_control);
    const auto frame = c.destination ? Frame(64, *c.destination) : port.ToStation(64);
    port.Send(frame);
    EXPECT_EQ(port.Received(0), c.stored ? frame : std::vector<std::uint8_t>{});
    EXPECT_EQ(port.R(sim::lan10g::kTotalTransmitted), 1u);
    EXPECT_EQ(port.R(sim::lan10g::kTotalReceived), c.total);
    EXPECT_EQ(port.R(sim::lan10g::kCrcErrors), c.crc_errors);
    if (c.stored && c.crc_errors != 0) EXPECT_EQ(port.Status(0) >> 8, 0x01u) << "the CRC error in the error byte";
  }
}

// The later generations' transmit unit runs only while 0x4A80 bit 0 is set;
// a dorran's has no such switch.
TEST(Lan10gModelRings, TheTransmitUnitRunsWithDmaTransmitControlOnTheLaterGenerations) {
  Port velnik(0x5208);
  ASSERT_NE(velnik.nic, nullptr);
  velnik.W(sim::lan10g::kDmaTransmitControl, 0);
  velnik.Send(velnik.ToStation(60));
  EXPECT_EQ(velnik.nic->wire.frames_sent, 0u);
  velnik.W(sim::lan10g::kDmaTransmitControl, sim::lan10g::kTransmitUnitEnable);
  EXPECT_EQ(velnik.nic->wire.frames_sent, 1u) << "switched on, the unit sends what is posted";

  Port dorran(0x5107);
  ASSERT_NE(dorran.nic, nullptr);
  EXPECT_FALSE(dorran.nic->registers.Holds(sim::lan10g::kDmaTransmitControl));
  dorran.Send(dorran.ToStation(60));
  EXPECT_EQ(dorran.nic->wire.frames_sent, 1u);
}

// MAC loopback holds frames on the wire whatever the far end; without a
// loopback a frame to an absent peer is lost, and a plug sends it back.
TEST(Lan10gModelRings, TheLoopbackInForceOrTheFarEndDecidesWhereAFrameGoes) {
  struct Case {
    const char* name;
    const char* keys;
    bool mac_loopback;
    WireRoute route;
    bool back;
  } const kCases[] = {
      {"MAC loopback, nothing at the far end", "wire = \"none\"\n", true, WireRoute::kMacLoopback, true},
      {"MAC loopback, an echo peer", "wire = \"echo\"\n", true, WireRoute::kMacLoopback, true},
      {"nothing at the far end", "", false, WireRoute::kLost, false},
      {"a plug", "wire = \"plug\"\n", false, WireRoute::kPlug, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Port port(0x5208, c.keys);
    ASSERT_NE(port.nic, nullptr);
    if (c.mac_loopback) {
      port.W(sim::lan10g::kAutoneg, port.R(sim::lan10g::kAutoneg) | sim::lan10g::kAutocForceLinkUp);
      port.W(sim::lan10g::kMacControl, sim::lan10g::kMacLoopback);
    }
    const auto frame = port.ToStation(60);
    port.Send(frame);
    ASSERT_EQ(port.nic->wire.sent.size(), 1u);
    EXPECT_EQ(port.nic->wire.sent[0].route, c.route);
    EXPECT_EQ(port.Received(0), c.back ? frame : std::vector<std::uint8_t>{});
    EXPECT_EQ(port.nic->wire.frames_lost, c.back ? 0u : 1u);
  }
}

// The rings' fault switches reach what software reads.
TEST(Lan10gModelRings, RingFaultsMisreportCompletionsAndHeads) {
  Port port(0x5400, "wire = \"echo\"\n", true);
  ASSERT_NE(port.nic, nullptr);
  sim::DmaRingFaults& faults = port.nic->rings().faults;
  faults.transmit_done_never = true;
  faults.head_word = kSlots;
  faults.receive_done_never = true;
  port.Send(port.ToStation(60));
  EXPECT_EQ(port.nic->wire.frames_sent, 1u);
  EXPECT_EQ(port.Descriptor(port.tx_ring, 0)[3] & 1, 0u) << "never marked done";
  EXPECT_EQ(*static_cast<std::uint32_t*>(port.head_word.host), kSlots) << "a head word at the ring's end";
  EXPECT_EQ(port.Status(0) & 1, 0u) << "written back without done";
  EXPECT_EQ(port.Length(0), 60u);
  faults = {};
  faults.transmit_stalled = true;
  port.Send(port.ToStation(60));
  EXPECT_EQ(port.nic->wire.frames_sent, 1u) << "a stalled ring sends nothing";
}

// A TCP/IPv4 frame to the station from host 10.0.0.`host`.
std::vector<std::uint8_t> TcpToStation(Port& port, std::uint8_t host) {
  std::vector<std::uint8_t> frame = port.ToStation(64);
  const std::uint8_t header[] = {0x08, 0x00, 0x45, 0, 0, 50, 0, 0, 0, 0, 64, 6, 0, 0, 10, 0, 0, host, 10, 0, 0, 1};
  std::copy(std::begin(header), std::end(header), frame.begin() + 12);
  return frame;
}

// With multiple-queue control bits 0-3 at 1 the hash picks the receive
// queue from the redirection table (orvik's 128 registers, the later ones
// at 0xEE00 + 4 i) and the advanced write-back carries the hash and its
// type; any other mode leaves frames to queue 0.
TEST(Lan10gModelRings, RssPicksTheReceiveQueueFromTheRedirectionTable) {
  constexpr std::uint32_t kQueue = 12;  // the one queue with a ring
  constexpr std::uint32_t kFrames = 6;  // within the ring
  struct Case {
    std::uint16_t device_id;
    std::uint32_t registers;
  } const kCases[] = {{0x5208, 32}, {0x5600, 128}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    Port port(c.device_id, "", true, sim::lan10g::ReceiveQueue(kQueue), sim::lan10g::SplitReceiveControl(kQueue));
    ASSERT_NE(port.nic, nullptr);
    for (std::uint32_t i = 0; i < 10; ++i) port.W(sim::lan10g::kRssKey + 4 * i, 0x9E3779B9 * (i + 1));
    // The first 32 registers name queue 12 on velnik; on orvik they name
    // queue 5, which has no ring, and the upper ones queue 12.
    const std::uint32_t first = c.registers == 32 ? 0x0C0C0C0C : 0x05050505;
    for (std::uint32_t i = 0; i < c.registers; ++i) {
      port.W(i < 32 ? sim::lan10g::kRedirectionTable + 4 * i : sim::lan10g::kRedirectionTableUpper + 4 * i,
             i < 32 ? first : 0x0C0C0C0C);
    }
    port.W(sim::lan10g::kMultipleQueueControl, 0x338001);
    for (std::uint8_t host = 1; host <= kFrames; ++host) port.nic->wire.Inject({.bytes = TcpToStation(port, host)});
    const std::uint32_t stored = port.R(sim::lan10g::ReceiveQueue(kQueue) + sim::lan10g::kRingHead);
    const std::uint64_t missed = port.nic->rings().counters.frames_missed;
    EXPECT_EQ(stored + missed, kFrames);
    if (c.registers == 32) {
      EXPECT_EQ(stored, kFrames);
    } else {
      EXPECT_GT(stored, 0u) << "entries 128 and up are the upper block's";
      EXPECT_GT(missed, 0u) << "entries below 128 the first block's";
    }
    ASSERT_GT(stored, 0u);
    EXPECT_EQ(port.Descriptor(port.rx_ring, 0)[0] & 0xF, 0x1u) << "a TCP/IPv4 hash";
    EXPECT_NE(port.Descriptor(port.rx_ring, 0)[1], 0u) << "the hash";

    for (const std::uint32_t mode : {0x0u, 0x2u, 0xAu}) {
      port.W(sim::lan10g::kMultipleQueueControl, 0x338000 | mode);
      port.nic->wire.Inject({.bytes = TcpToStation(port, 1)});
      EXPECT_EQ(port.R(sim::lan10g::ReceiveQueue(kQueue) + sim::lan10g::kRingHead), stored)
          << "mode " << mode << ": queue 0's, not RSS's";
    }
  }
}

// Every 10-gigabit port of the sample machine has an echo peer, and the
// keys refuse what they cannot take.
TEST(Lan10gModelRings, TheSampleMachinesPortsEchoAndBadKeysAreRefused) {
  sim::Machine machine;
  ASSERT_EQ(test::LoadSampleMachine(machine, "tengig.toml"), "");
  int ports = 0;
  for (const auto& [key, function] : machine.pci().functions) {
    if (Lan10g* nic = machine.adapter<Lan10g>(key)) {
      EXPECT_EQ(nic->wire.peer.end, sim::WireEnd::kEcho) << std::hex << key;
      ++ports;
    }
  }
  EXPECT_GE(ports, 10);
  struct Refused {
    const char* keys;
    const char* error;
  } const kRefused[] = {
      {"queue_enable_us = \"later\"\n", "adapter[0].queue_enable_us"},
      {"queue_enable_us = 2000000\n", "adapter[0].queue_enable_us"},
      {"wire = { peer = \"plug\", crc_errors = true }\n", "only an echo peer"},
  };
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.keys);
    sim::Machine refused;
    const std::string error = refused.LoadDescription(lan10g_sim_test::Adapter(0x5208, c.keys), "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
