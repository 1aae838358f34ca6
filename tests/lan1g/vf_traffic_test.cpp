// Virtual functions' traffic through their PF's port, driven as software
// drives it: rings in DMA memory programmed through the VF's registers, the
// PF's gates (0x400, 0xC90, 0xC8C), frames sorted by the pool bits of the
// receive-address entries, the VF's counters and its status following the
// PF's link; and the PF and its VFs going in either order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_vf.h"
#include "sim/hardware/dma.h"
#include "sim/machine.h"
#include "support/lan1g_registers.h"

namespace {

using sim::WireRoute;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kVfReceive = 0x0C8C, kVfTransmit = 0x0C90;
constexpr std::uint32_t kEnable = 0x2, kBroadcast = 0x8000, kMacLoop = 0x40, kQueueEnable = 0x02000000;
constexpr std::uint32_t kPacketsReceived = 0x0F10, kPacketsSent = 0x0F14, kOctetsReceived = 0x0F18,
                        kOctetsSent = 0x0F34, kMulticastReceived = 0x0F3C;
constexpr std::uint32_t kSlots = 8;
constexpr std::uint32_t kBuffer = 2048;  // SRRCTL's size field at 0

const Bytes kPfAddress = {0x02, 0x7A, 0x1C, 0x00, 0x12, 0x10};
const Bytes kVf1Address = {0x02, 0x7A, 0x1D, 0x00, 0x12, 0x10};
const Bytes kVf2Address = {0x02, 0x7A, 0x1E, 0x00, 0x12, 0x10};
const Bytes kGroup = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x07};
const Bytes kBroadcastAddress = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kStranger = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};

Bytes Frame(const Bytes& destination, std::size_t bytes = 60) {
  Bytes frame(bytes);
  for (std::size_t i = 0; i < bytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::copy(destination.begin(), destination.end(), frame.begin());
  return frame;
}

// Transmit and receive queue 0 of a register file (the PF's or a VF's): an
// 8-slot ring each in DMA memory, legacy descriptors, the queue enables set.
struct Queues {
  Queues(sim::Machine& machine, sim::RegisterFile& file) : registers(file) {
    tx_ring = *machine.dma.Allocate(kSlots * 16);
    rx_ring = *machine.dma.Allocate(kSlots * 16);
    buffers = *machine.dma.Allocate(kSlots * kBuffer);
    data = *machine.dma.Allocate(kSlots * kBuffer);
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
      const std::uint64_t address = buffers.physical + slot * kBuffer;
      Descriptor(rx_ring, slot)[0] = static_cast<std::uint32_t>(address);
      Descriptor(rx_ring, slot)[1] = static_cast<std::uint32_t>(address >> 32);
    }
    for (auto [base, ring] : {std::pair{0x3800u, tx_ring}, std::pair{0x2800u, rx_ring}}) {
      W(base, static_cast<std::uint32_t>(ring.physical));
      W(base + 4, static_cast<std::uint32_t>(ring.physical >> 32));
      W(base + 8, kSlots * 16);
      W(base + 0x10, 0);
      W(base + 0x18, 0);
      W(base + 0x28, kQueueEnable);
    }
    W(0x2818, kSlots - 1);
  }
  void W(std::uint32_t offset, std::uint32_t value) { registers.Write(offset, value, 4); }
  std::uint32_t R(std::uint32_t offset) { return static_cast<std::uint32_t>(registers.Read(offset, 4)); }
  static std::uint32_t* Descriptor(const sim::DmaBlock& ring, std::uint32_t slot) {
    return static_cast<std::uint32_t*>(ring.host) + 4 * slot;
  }
  // Posts one frame (end of packet, report status) and writes the tail.
  void Send(const Bytes& frame) {
    auto* bytes = static_cast<std::uint8_t*>(data.host) + next_sent * kBuffer;
    std::memcpy(bytes, frame.data(), frame.size());
    std::uint32_t* d = Descriptor(tx_ring, next_sent);
    const std::uint64_t address = data.physical + next_sent * kBuffer;
    d[0] = static_cast<std::uint32_t>(address);
    d[1] = static_cast<std::uint32_t>(address >> 32);
    d[2] = 0x0B000000 | static_cast<std::uint32_t>(frame.size());
    d[3] = 0;
    next_sent = (next_sent + 1) % kSlots;
    W(0x3818, next_sent);
  }
  // The frames stored so far (the receive head moves past each).
  std::uint32_t Stored() { return R(0x2810); }
  Bytes Received(std::uint32_t slot) {
    const std::uint32_t* d = Descriptor(rx_ring, slot);
    const auto* bytes = static_cast<const std::uint8_t*>(buffers.host) + slot * kBuffer;
    return Bytes(bytes, bytes + (d[2] & 0xFFFF));
  }

  sim::RegisterFile& registers;
  sim::DmaBlock tx_ring, rx_ring, buffers, data;
  std::uint32_t next_sent = 0;
};

// The code-62 PF at 0d:00.0 with VFs 1 and 2 at 0e:00.0 and 0f:00.0.
class VfTraffic : public ::testing::Test {
 protected:
  explicit VfTraffic(const std::string& wire = "") {
    const std::string text =
        "[[adapter]]\nbus = 13\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x11A0\n" + wire +
        "[[adapter]]\nbus = 14\ndevice = 0\nfunction = 0\nmodel = \"lan1g_vf\"\ndevice_id = 0x1200\n"
        "vf = {pf = \"0d:00.0\", number = 1}\n"
        "[[adapter]]\nbus = 15\ndevice = 0\nfunction = 0\nmodel = \"lan1g_vf\"\ndevice_id = 0x1200\n"
        "vf = {pf = \"0d:00.0\", number = 2}\n";
    EXPECT_EQ(machine_.LoadDescription(text, "t.toml"), "");
    pf_ = machine_.adapter<sim::Lan1g>(sim::Pci::Key(13, 0, 0));
    vf1_ = machine_.adapter<sim::Lan1gVf>(sim::Pci::Key(14, 0, 0));
    vf2_ = machine_.adapter<sim::Lan1gVf>(sim::Pci::Key(15, 0, 0));
  }
  void SetUp() override {
    ASSERT_NE(pf_, nullptr);
    ASSERT_NE(vf1_, nullptr);
    ASSERT_NE(vf2_, nullptr);
    ASSERT_EQ(vf1_->pf(), pf_);
    pf_queues_ = std::make_unique<Queues>(machine_, pf_->registers);
    vf1_queues_ = std::make_unique<Queues>(machine_, vf1_->registers);
    vf2_queues_ = std::make_unique<Queues>(machine_, vf2_->registers);
    // Receive-address entries as the PF's enabling leaves them: its own
    // address, VF 1's with pool bit 19, VF 2's with pool bit 20, a group
    // address both VFs take.
    Entry(0, kPfAddress, 0);
    Entry(1, kVf1Address, 1u << 19);
    Entry(2, kVf2Address, 1u << 20);
    Entry(3, kGroup, 3u << 19);
  }

  void Pf(std::uint32_t offset, std::uint32_t value) { pf_->registers.Write(offset, value, 4); }
  void Entry(std::uint32_t i, const Bytes& a, std::uint32_t pools) {
    Pf(0x5400 + 8 * i, a[0] | a[1] << 8 | a[2] << 16 | static_cast<std::uint32_t>(a[3]) << 24);
    Pf(0x5404 + 8 * i, 0x80000000u | pools | a[4] | a[5] << 8);
  }
  // Both units of the PF and both VFs' gates open.
  void OpenGates(std::uint32_t rctl) {
    Pf(lan1g_test::kReceiveControl, rctl);
    Pf(lan1g_test::kTransmitControl, kEnable);
    Pf(kVfTransmit, 0x6);
    Pf(kVfReceive, 0x6);
  }
  std::uint32_t VfCounter(sim::Lan1gVf* vf, std::uint32_t offset) {
    return static_cast<std::uint32_t>(vf->registers.Read(offset, 4));
  }

  sim::Machine machine_;
  sim::Lan1g* pf_ = nullptr;
  sim::Lan1gVf* vf1_ = nullptr;
  sim::Lan1gVf* vf2_ = nullptr;
  std::unique_ptr<Queues> pf_queues_, vf1_queues_, vf2_queues_;
};

class VfTrafficEcho : public VfTraffic {
 protected:
  VfTrafficEcho() : VfTraffic("wire = \"echo\"\n") {}
};

TEST_F(VfTraffic, AFrameGoesOutThePfsPortAndComesBackInMacLoopback) {
  OpenGates(kEnable | kMacLoop);
  // Near the top: both counters wrap with this frame.
  vf1_->Count(kPacketsSent, 0xFFFFFFFF);
  vf1_->Count(kOctetsReceived, 0xFFFFFFF0);
  const Bytes frame = Frame(kVf1Address);
  vf1_queues_->Send(frame);
  ASSERT_EQ(pf_->wire.sent.size(), 1u);
  EXPECT_EQ(pf_->wire.sent[0], (sim::SentFrame{frame, WireRoute::kMacLoopback}));
  EXPECT_EQ(vf1_queues_->R(0x3810), 1u) << "the head moved past it";
  EXPECT_EQ(vf1_queues_->Descriptor(vf1_queues_->tx_ring, 0)[3] & 1, 1u) << "done";
  ASSERT_EQ(vf1_queues_->Stored(), 1u);
  EXPECT_EQ(vf1_queues_->Received(0), frame);
  EXPECT_EQ(pf_queues_->Stored(), 0u) << "not the PF's";
  EXPECT_EQ(vf2_queues_->Stored(), 0u);
  EXPECT_EQ(VfCounter(vf1_, kPacketsSent), 0u);
  EXPECT_EQ(VfCounter(vf1_, kOctetsSent), 60u);
  EXPECT_EQ(VfCounter(vf1_, kPacketsReceived), 1u);
  EXPECT_EQ(VfCounter(vf1_, kOctetsReceived), 0x2Cu);
  EXPECT_EQ(VfCounter(vf1_, kMulticastReceived), 0u);
  EXPECT_EQ(pf_->registers.Read(0x4080, 4), 1u) << "the port's own count of frames sent";
}

TEST_F(VfTrafficEcho, AnEchoingPeerAnswersIt) {
  OpenGates(kEnable);
  const Bytes frame = Frame(kVf2Address, 100);
  vf2_queues_->Send(frame);
  ASSERT_EQ(pf_->wire.sent.size(), 1u);
  EXPECT_EQ(pf_->wire.sent[0].route, WireRoute::kEcho);
  ASSERT_EQ(vf2_queues_->Stored(), 1u);
  EXPECT_EQ(vf2_queues_->Received(0), frame);
  EXPECT_EQ(VfCounter(vf2_, kOctetsSent), 100u);
  EXPECT_EQ(VfCounter(vf2_, kOctetsReceived), 100u);
}

TEST_F(VfTraffic, ThePfsGatesHoldTheTraffic) {
  Pf(lan1g_test::kReceiveControl, kEnable | kMacLoop);
  const Bytes frame = Frame(kVf1Address);
  // Transmit waits for both the PF's transmit control and the VF's bit.
  vf1_queues_->Send(frame);
  Pf(kVfTransmit, 0x4);  // VF 2's bit only
  Pf(lan1g_test::kTransmitControl, kEnable);
  EXPECT_EQ(pf_->wire.sent.size(), 0u);
  EXPECT_EQ(VfCounter(vf1_, kPacketsSent), 0u);
  Pf(lan1g_test::kTransmitControl, 0);
  Pf(kVfTransmit, 0x6);
  EXPECT_EQ(pf_->wire.sent.size(), 0u);
  Pf(lan1g_test::kTransmitControl, kEnable);  // the gate opening lets the waiting frame go
  ASSERT_EQ(pf_->wire.sent.size(), 1u);
  EXPECT_EQ(VfCounter(vf1_, kPacketsSent), 1u);
  // Without VF 1's receive bit the frame stays with the PF.
  EXPECT_EQ(vf1_queues_->Stored(), 0u);
  EXPECT_EQ(pf_queues_->Stored(), 1u);
  EXPECT_EQ(VfCounter(vf1_, kPacketsReceived), 0u);
  // So it does while VF 1's receive queue is off.
  Pf(kVfReceive, 0x2);
  vf1_queues_->W(0x2828, 0);
  vf1_queues_->Send(frame);
  EXPECT_EQ(vf1_queues_->Stored(), 0u);
  EXPECT_EQ(pf_queues_->Stored(), 2u);
  vf1_queues_->W(0x2828, kQueueEnable);
  vf1_queues_->Send(frame);
  EXPECT_EQ(vf1_queues_->Stored(), 1u);
  EXPECT_EQ(pf_queues_->Stored(), 2u);
}

TEST_F(VfTraffic, PoolBitsSortFramesBetweenTheVfsAndThePf) {
  OpenGates(kEnable | kBroadcast);
  struct Case {
    const char* name;
    Bytes destination;
    bool pf, vf1, vf2;
  } const kCases[] = {
      {"VF 1's address", kVf1Address, false, true, false},
      {"VF 2's address", kVf2Address, false, false, true},
      {"a group both VFs take", kGroup, false, true, true},
      {"the PF's address", kPfAddress, true, false, false},
      {"broadcast: to all", kBroadcastAddress, true, true, true},
      {"nobody's", kStranger, false, false, false},
  };
  std::uint32_t pf = 0, vf1 = 0, vf2 = 0, multicast1 = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes frame = Frame(c.destination);
    pf_->wire.Inject({frame});
    pf += c.pf, vf1 += c.vf1, vf2 += c.vf2;
    multicast1 += c.vf1 && (frame[0] & 1) != 0 && c.destination != kBroadcastAddress;
    EXPECT_EQ(pf_queues_->Stored(), pf);
    EXPECT_EQ(vf1_queues_->Stored(), vf1);
    EXPECT_EQ(vf2_queues_->Stored(), vf2);
    if (c.vf1) {
      EXPECT_EQ(vf1_queues_->Received(vf1 - 1), frame);
    }
    EXPECT_EQ(VfCounter(vf1_, kPacketsReceived), vf1);
    EXPECT_EQ(VfCounter(vf2_, kPacketsReceived), vf2);
    EXPECT_EQ(VfCounter(vf1_, kMulticastReceived), multicast1) << "group frames but broadcasts";
  }
  // A VF's full ring loses its frames; they do not fall back to the PF.
  vf1_queues_->W(0x2818, vf1_queues_->Stored());
  pf_->wire.Inject({Frame(kVf1Address)});
  EXPECT_EQ(vf1_->rings().counters.frames_missed, 1u);
  EXPECT_EQ(pf_queues_->Stored(), pf);
  EXPECT_EQ(VfCounter(vf1_, kPacketsReceived), vf1);
}

TEST_F(VfTraffic, StatusFollowsThePfsLink) {
  const auto status = [](sim::RegisterFile& file) { return static_cast<std::uint32_t>(file.Read(0x8, 4)); };
  Pf(0x0000, 0x40);  // set link up, with the fiber partner's signal
  ASSERT_EQ(status(pf_->registers) & 0x2, 0x2u);
  EXPECT_EQ(status(vf1_->registers), status(pf_->registers) & 0xC3);
  EXPECT_EQ(status(vf1_->registers), 0x83u);
  pf_->partner.signal = false;
  EXPECT_EQ(status(vf1_->registers), 0u);
  EXPECT_EQ(status(pf_->registers) & 0x2, 0u);
  pf_->partner.signal = true;
  EXPECT_EQ(status(vf2_->registers), 0x83u);
  // A test's own link for one VF.
  vf2_->link = sim::Lan1gVfLink{.up = true, .speed = 100, .full_duplex = false};
  EXPECT_EQ(status(vf2_->registers), 0x42u);
  vf2_->link->up = false;
  EXPECT_EQ(status(vf2_->registers), 0u);
  EXPECT_EQ(status(vf1_->registers), 0x83u);
}

TEST(VfAttachment, EitherSideMayGoFirst) {
  sim::Clock clock;
  constexpr std::uint16_t kPfId = 0x11A0;
  auto pf = std::make_unique<sim::Lan1g>(clock, sim::Lan1gPersonalityFor(kPfId), kPfId);
  auto first = std::make_unique<sim::Lan1gVf>(clock);
  auto second = std::make_unique<sim::Lan1gVf>(clock);
  pf->AttachVf(*first, 3);
  EXPECT_EQ(pf->vf(3), first.get());
  EXPECT_EQ(first->pf(), pf.get());
  EXPECT_EQ(first->mailbox(), pf->mailbox.get());
  pf->AttachVf(*first, 16);  // beyond the mailbox: ignored
  EXPECT_EQ(pf->vf(16), nullptr);
  EXPECT_EQ(first->pf(), pf.get());

  // Another VF at the same number takes the place.
  pf->AttachVf(*second, 3);
  EXPECT_EQ(pf->vf(3), second.get());
  EXPECT_EQ(first->pf(), nullptr);
  first->registers.Write(0x0800, 0x1234, 4);  // its mailbox rows are plain now
  EXPECT_EQ(pf->mailbox->Words(3)[0], 0u);

  // The VF going first leaves the PF's slot empty.
  pf->AttachVf(*first, 4);
  first.reset();
  EXPECT_EQ(pf->vf(4), nullptr);
  pf->registers.Write(0x5400, 0x1, 4);
  pf->registers.Write(0x5404, 0x80000000u | 1u << 22, 4);
  pf->registers.Write(0x0100, 0x2, 4);
  pf->registers.Write(0x0C8C, 0x10, 4);
  pf->wire.Inject({Frame({0x01, 0, 0, 0, 0, 0})});  // VF 4's pool: nobody there now

  // The PF going first leaves the VF whole.
  second->registers.Write(0x0800, 0x5678, 4);
  pf.reset();
  EXPECT_EQ(second->pf(), nullptr);
  EXPECT_EQ(second->mailbox(), nullptr);
  second->registers.Write(0x0800, 0x9ABC, 4);
  EXPECT_EQ(second->registers.Read(0x0800, 4), 0x9ABCu);
  EXPECT_EQ(second->registers.Read(0x0008, 4), 0x83u) << "no PF: up at 1 Gb/s, full duplex";
  second->registers.Write(0x3818, 1, 4);  // nothing to send through
}

}  // namespace
