// The gigabit model's transmit/receive path, driven as software drives it:
// rings programmed through the registers in DMA blocks, a tail write, the
// frame back through the loopback in force or the wire's far end, receive
// control's filters and the statistics counters; and the `wire` key.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/hardware/dma.h"
#include "sim/machine.h"
#include "support/host_ring.h"
#include "support/lan1g_device.h"

namespace {

using sim::WireRoute;

constexpr std::uint32_t kDeviceControl = 0x0000, kRctl = 0x0100, kTctl = 0x0400;
constexpr std::uint32_t kEnable = 0x2, kStoreBad = 0x4, kUnicast = 0x8, kMulticast = 0x10, kMacLoop = 0x40,
                        kBroadcast = 0x8000, kVlanFilter = 0x40000;
constexpr std::uint32_t kVlanMode = 0x40000000;
constexpr std::uint32_t kCrcErrors = 0x4000, kMissed = 0x4010, kGoodReceived = 0x4074, kGoodSent = 0x4080,
                        kTotalReceived = 0x40D0, kTotalSent = 0x40D4;
constexpr std::uint32_t kRingSlots = 8;
constexpr std::uint32_t kRxBuffer = 2048;  // receive control's size field at 0

std::vector<std::uint8_t> FrameTo(std::size_t bytes, std::vector<std::uint8_t> destination = {0x02, 0, 0, 0, 0, 1}) {
  std::vector<std::uint8_t> frame(bytes);
  for (std::size_t i = 0; i < bytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 13 + 5);
  std::copy(destination.begin(), destination.end(), frame.begin());
  return frame;
}

// One described controller with a transmit and a receive ring of 8 in DMA
// memory, both units on and every queue enable of its generation set.
struct RingPort {
  // Queue `queue`'s registers: 0-3 a page apart, the rest in the upper blocks.
  static std::uint32_t Tx(std::uint32_t queue) { return queue < 4 ? 0x3800 + 0x100 * queue : 0xE000 + 0x40 * queue; }
  static std::uint32_t Rx(std::uint32_t queue) { return queue < 4 ? 0x2800 + 0x100 * queue : 0xC000 + 0x40 * queue; }

  explicit RingPort(std::uint16_t device_id, const std::string& extra = "", std::uint32_t queue = 0)
      : tx(Tx(queue)), rx(Rx(queue)) {
    const std::string text = lan1g_sim_test::kAdapterEntry + "device_id = " + std::to_string(device_id) + "\n" + extra;
    EXPECT_EQ(machine.LoadDescription(text, (machine.files.cwd / "m.toml").string()), "");
    nic = machine.adapter<sim::Lan1g>(sim::Pci::Key(3, 0, 0));
    tx_ring = *machine.dma.Allocate(kRingSlots * 16);
    rx_ring = *machine.dma.Allocate(kRingSlots * 16);
    buffers = *machine.dma.Allocate(kRingSlots * kRxBuffer);
    for (std::uint32_t slot = 0; slot < kRingSlots; ++slot) {
      const std::uint64_t address = buffers.physical + slot * kRxBuffer;
      Descriptor(rx_ring, slot)[0] = static_cast<std::uint32_t>(address);
      Descriptor(rx_ring, slot)[1] = static_cast<std::uint32_t>(address >> 32);
    }
    for (auto [base, ring] : {std::pair{tx, tx_ring}, std::pair{rx, rx_ring}}) {
      W(base, static_cast<std::uint32_t>(ring.physical));
      W(base + 4, static_cast<std::uint32_t>(ring.physical >> 32));
      W(base + 8, kRingSlots * 16);
      W(base + 0x10, 0);
      W(base + 0x18, 0);
    }
    W(rx + 0x18, kRingSlots - 1);
    if (nic->personality != sim::Lan1gPersonality::kKelbin) {
      W(tx + 0x28, 0x02000000);  // the later generations' queue enables
      W(rx + 0x28, 0x02000000);
      if (queue < 4) W(tx + 0x40, 0x400);  // the per-queue transmit enable before them
    }
    W(kTctl, kEnable);
  }

  void W(std::uint32_t offset, std::uint32_t value) { nic->registers.Write(nic->At(offset), value, 4); }
  std::uint32_t R(std::uint32_t offset) { return static_cast<std::uint32_t>(nic->registers.Read(nic->At(offset), 4)); }
  static std::uint32_t* Descriptor(const sim::DmaBlock& ring, std::uint32_t slot) { return host_ring::Slot(ring, slot); }
  // Posts a legacy frame (end of packet, report status) and writes the tail.
  void Send(const std::vector<std::uint8_t>& frame) {
    host_ring::PostFrame(machine.dma, tx_ring, next_, frame, 0x0B000000);
    next_ = (next_ + 1) % kRingSlots;
    W(tx + 0x18, next_);
  }
  // The frame stored from receive slot `slot` on (legacy write-back).
  std::vector<std::uint8_t> Received(std::uint32_t slot) {
    std::vector<std::uint8_t> bytes;
    for (;; slot = (slot + 1) % kRingSlots) {
      const std::uint32_t* d = Descriptor(rx_ring, slot);
      const auto* data = static_cast<const std::uint8_t*>(buffers.host) + slot * kRxBuffer;
      bytes.insert(bytes.end(), data, data + (d[2] & 0xFFFF));
      if ((d[3] & 0x2) != 0 || (d[3] & 0x1) == 0) return bytes;
    }
  }

  sim::Machine machine;
  sim::Lan1g* nic = nullptr;
  std::uint32_t tx, rx;
  sim::DmaBlock tx_ring, rx_ring, buffers;
  std::uint32_t next_ = 0;
};

TEST(Lan1gRings, MacLoopbackCarriesFramesOnEveryQueueLayout) {
  for (std::uint16_t device_id : {0x1010, 0x10D0, 0x1190, 0x11B0}) {  // kelbin, dunvick, pellam, trevant
    SCOPED_TRACE(device_id);
    RingPort port(device_id);
    ASSERT_NE(port.nic, nullptr);
    port.W(kRctl, kEnable | kUnicast | kMacLoop);
    const auto small = FrameTo(60), large = FrameTo(5000);
    port.Send(small);
    port.Send(large);
    EXPECT_EQ(port.R(0x3810), 2u) << "the head follows the frames sent";
    EXPECT_EQ(port.Descriptor(port.tx_ring, 1)[3] & 1, 1u) << "done";
    EXPECT_EQ(port.Received(0), small);
    EXPECT_EQ(port.Received(1), large) << "spread over three buffers";
    EXPECT_EQ(port.R(0x2810), 4u);
    for (std::uint32_t counter : {kGoodSent, kTotalSent, kGoodReceived, kTotalReceived}) {
      EXPECT_EQ(port.R(counter), 2u) << std::hex << counter;
      EXPECT_EQ(port.R(counter), 0u) << "read to clear";
    }
    ASSERT_EQ(port.nic->wire.sent.size(), 2u);
    EXPECT_EQ(port.nic->wire.sent[0], (sim::SentFrame{small, WireRoute::kMacLoopback}));
  }
}

TEST(Lan1gRings, TheLoopbackInForceOrTheFarEndDecidesWhereAFrameGoes) {
  struct Case {
    const char* name;
    std::string wire;
    std::function<void(RingPort&)> set;
    WireRoute route;
  } const kCases[] = {
      {"mac", "", [](RingPort& p) { p.W(kRctl, kEnable | kUnicast | kMacLoop); }, WireRoute::kMacLoopback},
      {"transceiver field", "", [](RingPort& p) { p.W(kRctl, kEnable | kUnicast | 0xC0); },
       WireRoute::kTransceiverLoopback},
      {"serdes control", "", [](RingPort& p) { p.W(0x24, 0x410); }, WireRoute::kTransceiverLoopback},
      {"phy", "", [](RingPort& p) { p.nic->phy()->Write(1, 0, 0x4140); }, WireRoute::kPhyLoopback},
      {"plug", "wire = \"plug\"\n", [](RingPort&) {}, WireRoute::kPlug},
      {"echo", "wire = \"echo\"\n", [](RingPort&) {}, WireRoute::kEcho},
      {"nothing at the far end", "", [](RingPort&) {}, WireRoute::kLost},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RingPort port(0x11B0, "phy = {kind = \"m88\", id = 0x01410CC0, addr = 1}\n" + c.wire);
    port.W(kRctl, kEnable | kUnicast);
    c.set(port);
    const auto frame = FrameTo(64);
    port.Send(frame);
    ASSERT_EQ(port.nic->wire.sent.size(), 1u);
    EXPECT_EQ(port.nic->wire.sent[0].route, c.route);
    const bool back = c.route != WireRoute::kLost;
    EXPECT_EQ(port.R(0x2810), back ? 1u : 0u);
    if (back) {
      EXPECT_EQ(port.Received(0), frame);
    }
    EXPECT_EQ(port.nic->wire.frames_lost, back ? 0u : 1u);
  }
}

TEST(Lan1gRings, ReceiveControlFiltersWhatComesInAndTheCountersSeeIt) {
  const std::vector<std::uint8_t> station = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D};
  const std::vector<std::uint8_t> tagged = [] {
    auto bytes = FrameTo(64, {0x02, 0, 0, 0, 0, 9});
    bytes[12] = 0x81, bytes[13] = 0x00, bytes[14] = 0x20, bytes[15] = 0x05;  // priority 1, VLAN 5
    return bytes;
  }();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    bool crc_error;
    std::uint32_t rctl, control, vfta;  // VLAN table word 0
    bool stored;
    std::uint32_t crc_errors, good, total;
  } const kCases[] = {
      {"off", FrameTo(64), false, kUnicast, 0, 0, false, 0, 0, 0},
      {"our address", FrameTo(64, station), false, kEnable, 0, 0, true, 0, 1, 1},
      {"another's", FrameTo(64), false, kEnable, 0, 0, false, 0, 0, 1},
      {"another's, promiscuous", FrameTo(64), false, kEnable | kUnicast, 0, 0, true, 0, 1, 1},
      {"multicast", FrameTo(64, {0x01, 0, 0x5E, 0, 0, 1}), false, kEnable | kUnicast, 0, 0, false, 0, 0, 1},
      {"multicast, promiscuous", FrameTo(64, {0x01, 0, 0x5E, 0, 0, 1}), false, kEnable | kMulticast, 0, 0, true, 0, 1,
       1},
      {"broadcast", FrameTo(64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, kEnable | kUnicast | kMulticast, 0, 0,
       false, 0, 0, 1},
      {"broadcast, accepted", FrameTo(64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, kEnable | kBroadcast, 0, 0,
       true, 0, 1, 1},
      {"bad", FrameTo(64), true, kEnable | kUnicast, 0, 0, false, 1, 0, 1},
      {"bad, stored", FrameTo(64), true, kEnable | kUnicast | kStoreBad, 0, 0, true, 1, 0, 1},
      {"tag not in the table", tagged, false, kEnable | kUnicast | kVlanFilter, 0, 0x1F, false, 0, 0, 1},
      {"tag in the table", tagged, false, kEnable | kUnicast | kVlanFilter, 0, 0x20, true, 0, 1, 1},
      {"tag taken off", tagged, false, kEnable | kUnicast, kVlanMode, 0, true, 0, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RingPort port(0x10D0);
    port.W(0x5408, 0x3A211B00);  // receive address 1: the station's
    port.W(0x540C, 0x80005D4C);
    port.W(0x5600, c.vfta);
    port.W(kDeviceControl, c.control);
    port.W(kRctl, c.rctl);
    port.nic->wire.Inject({c.frame, c.crc_error});
    EXPECT_EQ(port.R(0x2810), c.stored ? 1u : 0u);
    EXPECT_EQ(port.R(kCrcErrors), c.crc_errors);
    EXPECT_EQ(port.R(kGoodReceived), c.good);
    EXPECT_EQ(port.R(kTotalReceived), c.total);
    if (!c.stored) continue;
    const std::uint32_t status = port.Descriptor(port.rx_ring, 0)[3];
    EXPECT_EQ((status >> 8) & 0xFF, c.crc_error ? 0x01u : 0u) << "errors";
    if ((c.control & kVlanMode) != 0) {
      auto untagged = c.frame;
      untagged.erase(untagged.begin() + 12, untagged.begin() + 16);
      EXPECT_EQ(port.Received(0), untagged);
      EXPECT_EQ(status & 0x8, 0x8u) << "VLAN packet";
      EXPECT_EQ(status >> 16, 0x2005u);
    } else {
      EXPECT_EQ(port.Received(0), c.frame);
      EXPECT_EQ(status & 0x8, 0u);
    }
  }
}

TEST(Lan1gRings, QueuesRunOnlyWithTheirGenerationsEnables) {
  RingPort extended(0x10D0);  // the per-queue transmit register's bit 10
  extended.W(kRctl, kEnable | kUnicast | kMacLoop);
  extended.W(0x3840, 0);
  extended.Send(FrameTo(60));
  EXPECT_EQ(extended.R(0x3810), 0u);
  extended.W(0x3840, 0x400);
  EXPECT_EQ(extended.R(0x3810), 1u) << "sent once enabled";
  EXPECT_EQ(extended.R(0x2810), 1u);

  RingPort advanced(0x11B0);  // receive queue control bit 25
  advanced.W(kRctl, kEnable | kUnicast | kMacLoop);
  advanced.W(0x2828, 0);
  advanced.Send(FrameTo(60));
  EXPECT_EQ(advanced.R(0x3810), 1u);
  EXPECT_EQ(advanced.R(0x2810), 0u);
  EXPECT_EQ(advanced.R(kMissed), 1u);
  advanced.W(kTctl, 0);
  advanced.Send(FrameTo(60));
  EXPECT_EQ(advanced.R(0x3810), 1u) << "the transmit unit is off";
}

TEST(Lan1gRings, SplitControlAndTheFilterControlSetTheReceiveBuffersAndFormat) {
  const auto frame = FrameTo(1500);
  struct Case {
    const char* name;
    std::uint16_t device_id;
    std::uint32_t offset, value;  // what software programs
    std::vector<std::uint32_t> lengths;
    bool extended, hash;
  } const kCases[] = {
      {"generation 2, legacy", 0x10D0, 0x5008, 0, {1500}, false, false},
      {"generation 2, extended", 0x10D0, 0x5008, 0x8000, {1500}, true, false},
      {"generation 3, 1 KB advanced", 0x1190, 0x280C, 0x02000001, {1024, 476}, true, false},
      {"generation 3, 1 KB legacy", 0x1190, 0x280C, 0x00000001, {1024, 476}, false, false},
      {"generation 4, 1 KB advanced", 0x11B0, 0x280C, 0x02000001, {1024, 476}, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RingPort port(c.device_id);
    port.W(c.offset, c.value);
    port.W(kRctl, kEnable | kUnicast | kMacLoop);
    port.Send(frame);
    ASSERT_EQ(port.R(0x2810), c.lengths.size());
    for (std::uint32_t i = 0; i < c.lengths.size(); ++i) {
      const std::uint32_t* d = port.Descriptor(port.rx_ring, i);
      const bool last = i + 1 == c.lengths.size();
      EXPECT_EQ(c.extended ? d[3] & 0xFFFF : d[2] & 0xFFFF, c.lengths[i]);
      EXPECT_EQ(c.extended ? d[2] : d[3], last ? 0x3u : 0x1u);
      EXPECT_EQ(std::memcmp(static_cast<const std::uint8_t*>(port.buffers.host) + i * kRxBuffer,
                            frame.data() + 1024 * i, c.lengths[i]),
                0);
    }
    if (c.extended) {
      EXPECT_EQ(port.Descriptor(port.rx_ring, 0)[1], 0u) << "no hash without a classifier";
    }
  }
  // The fourth generation writes a hash where the MAC has one.
  RingPort port(0x11B0);
  port.W(0x280C, 0x02000002);
  port.W(kRctl, kEnable);
  ASSERT_TRUE(port.nic->rings().Receive(frame, {.crc_error = false, .vlan = std::nullopt, .hash_type = 2, .hash = 0x12345678}));
  EXPECT_EQ(port.Descriptor(port.rx_ring, 0)[0], 2u);
  EXPECT_EQ(port.Descriptor(port.rx_ring, 0)[1], 0x12345678u);
}

TEST(Lan1gRings, UpperQueuesAndTheHeadWordWork) {
  RingPort port(0x11B0, "", 5);  // transmit 0xE140, receive 0xC140
  const sim::DmaBlock word = *port.machine.dma.Allocate(4);
  port.W(0xE178, static_cast<std::uint32_t>(word.physical) | 1);
  port.W(0xE17C, static_cast<std::uint32_t>(word.physical >> 32));
  port.W(0x2828, 0);  // queue 0 stopped: the frame goes to the lowest queue that runs
  port.W(kRctl, kEnable | kUnicast | kMacLoop);
  const auto frame = FrameTo(100);
  port.Send(frame);
  port.Send(frame);
  EXPECT_EQ(port.R(0xE150), 2u);
  EXPECT_EQ(*static_cast<std::uint32_t*>(word.host), 2u);
  EXPECT_EQ(port.R(0xC150), 2u);
  EXPECT_EQ(port.Received(1), frame);
}

TEST(Lan1gRings, AnEchoPeerSendsFramesBackBadOrTagged) {
  RingPort port(0x10D0, "wire = { peer = \"echo\", crc_errors = true, vlan = 0x123 }\n");
  port.W(kDeviceControl, kVlanMode);
  port.W(kRctl, kEnable | kUnicast | kStoreBad);
  const auto frame = FrameTo(80);
  port.Send(frame);
  EXPECT_EQ(port.Received(0), frame);
  const std::uint32_t status = port.Descriptor(port.rx_ring, 0)[3];
  EXPECT_EQ(status & 0xFFFF, 0x010Bu) << "done, end, VLAN packet; CRC error";
  EXPECT_EQ(status >> 16, 0x123u);
  EXPECT_EQ(port.R(kCrcErrors), 1u);
}

TEST(Lan1gRings, TheWireKeyNamesTheFarEndOrDescribesAnEchoPeer) {
  struct Case {
    const char* text;
    sim::WirePeer peer;
  } const kCases[] = {
      {"", {}},
      {"wire = \"none\"\n", {}},
      {"wire = \"plug\"\n", {.end = sim::WireEnd::kPlug}},
      {"wire = \"echo\"\n", {.end = sim::WireEnd::kEcho}},
      {"wire = { peer = \"echo\", vlan = 0x123 }\n", {.end = sim::WireEnd::kEcho, .vlan = 0x123}},
      {"wire = { peer = \"echo\", crc_errors = true }\n", {.end = sim::WireEnd::kEcho, .crc_errors = true}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription(lan1g_sim_test::kAdapterEntry + "device_id = 0x10D0\n" + c.text,
                                      (machine.files.cwd / "m.toml").string()),
              "");
    EXPECT_EQ(machine.adapter<sim::Lan1g>(sim::Pci::Key(3, 0, 0))->wire.peer, c.peer);
  }
  struct Refused {
    const char* text;
    const char* error;
  } const kRefused[] = {
      {"wire = \"loop\"\n", "adapter[0].wire"},
      {"wire = { crc_errors = true }\n", "needs a peer"},
      {"wire = { peer = \"plug\", vlan = 5 }\n", "only an echo peer"},
      {"wire = { peer = \"echo\", vlan = 0x10000 }\n", "adapter[0].wire.vlan"},
      {"wire = 3\n", "adapter[0].wire"},
  };
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.text);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(lan1g_sim_test::kAdapterEntry + "device_id = 0x10D0\n" + c.text,
                                                      (machine.files.cwd / "m.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
