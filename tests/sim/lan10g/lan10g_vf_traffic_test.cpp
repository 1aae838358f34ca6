// The 10-gigabit VFs' traffic through their PF: a VF's rings programmed
// through its own window or the PF's send through the PF's port and take
// back, by the pool of their address, what the echo peer or the PF's MAC
// loopback returns; the pools' switch and gates; the VF's wrapping
// counters; the registers the enabling writes; either order of teardown.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_vf.h"
#include "sim/hardware/dma.h"
#include "sim/machine.h"
#include "support/host_ring.h"
#include "support/lan10g_entry.h"
#include "support/lan10g_frame.h"

namespace {

constexpr std::uint32_t kVfSlots = 4;
constexpr std::uint32_t kVfBuffer = 2048;
constexpr std::uint32_t kVf = 1;
const std::vector<std::uint8_t> kVfAddress = {0x02, 0x7A, 0x1C, 0x40, 0x00, 0x02};

using lan10g_sim_test::Frame;

// A velnik with four VFs enabled, the pools on, VF 1's address in
// receive-address entry 2 and its pool, and VF 1's first queues (the PF's
// queue 4) programmed through `through_pf` the PF's window or its own.
struct VfPort {
  explicit VfPort(bool through_pf = false, const std::string& wire = "echo") : through_pf(through_pf) {
    EXPECT_EQ(machine.LoadDescription("[[adapter]]\nbus = 4\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\n"
                                      "device_id = 0x5208\nwire = \"" + wire + "\"\nsriov = {total_vfs = 4}\n",
                                      "t.toml"),
              "");
    pf = machine.adapter<sim::Lan10g>(sim::Pci::Key(4, 0, 0));
    if (pf == nullptr) return;
    sim::Pci& pci = machine.pci();
    const std::uint32_t key = sim::Pci::Key(4, 0, 0);
    pci.ConfigWrite(key, 0x170, pci.ConfigRead(key, 0x170, 4) | 4, 4);
    pci.ConfigWrite(key, 0x168, 0x9, 4);
    vf = pf->sriov_vf(kVf);
    if (vf == nullptr) return;

    P(sim::lan10g::kMultipleQueueControl, 0xA);
    const std::uint32_t entry = sim::lan10g::ReceiveAddress(kVf + 1);
    P(entry, 0x401C7A02);
    P(entry + 4, sim::lan10g::kAddressValid | 0x0200);
    P(sim::lan10g::kPoolBits + 8 * (kVf + 1), 1u << kVf);
    P(sim::lan10g::kReceiveControl, sim::lan10g::kReceiveUnitEnable);
    P(sim::lan10g::kDmaTransmitControl, sim::lan10g::kTransmitUnitEnable);

    tx_ring = *machine.dma.Allocate(kVfSlots * 16);
    rx_ring = *machine.dma.Allocate(kVfSlots * 16);
    buffers = *machine.dma.Allocate(kVfSlots * kVfBuffer);
    for (std::uint32_t slot = 0; slot < kVfSlots; ++slot) {
      const std::uint64_t address = buffers.physical + slot * kVfBuffer;
      std::uint32_t* d = Descriptor(rx_ring, slot);
      d[0] = static_cast<std::uint32_t>(address);
      d[1] = static_cast<std::uint32_t>(address >> 32);
    }
    for (auto [block, ring] : {std::pair{0x2000u, tx_ring}, std::pair{0x1000u, rx_ring}}) {
      V(block + sim::lan10g::kRingBaseLow, static_cast<std::uint32_t>(ring.physical));
      V(block + sim::lan10g::kRingBaseHigh, static_cast<std::uint32_t>(ring.physical >> 32));
      V(block + sim::lan10g::kRingLength, kVfSlots * 16);
      V(block + sim::lan10g::kRingHead, 0);
      V(block + sim::lan10g::kRingTail, 0);
      V(block + 0x28, sim::lan10g::kQueueEnable);
    }
    V(0x1014, 2 | 1u << 25);  // 2 KB buffers, advanced descriptors
    V(0x1018, kVfSlots - 1);
  }

  void P(std::uint32_t offset, std::uint32_t value) { pf->registers.Write(offset, value, 4); }
  // VF 1's register at `offset` of its own window, through the window asked.
  void V(std::uint32_t offset, std::uint32_t value) {
    if (through_pf) return P(*sim::lan10g_vf::PfOffset(offset, kVf), value);
    vf->registers.Write(offset, value, 4);
  }
  std::uint32_t VfRead(std::uint32_t offset) { return static_cast<std::uint32_t>(vf->registers.Read(offset, 4)); }
  static std::uint32_t* Descriptor(const sim::DmaBlock& ring, std::uint32_t slot) { return host_ring::Slot(ring, slot); }
  void Send(const std::vector<std::uint8_t>& frame) {
    host_ring::PostFrame(machine.dma, tx_ring, next_, frame, lan10g_sim_test::kAdvancedCommand);
    next_ = (next_ + 1) % kVfSlots;
    V(0x2018, next_);
  }
  // The frame in VF receive slot `slot`, empty when none was written back.
  std::vector<std::uint8_t> Received(std::uint32_t slot) {
    const std::uint32_t* d = Descriptor(rx_ring, slot);
    if ((d[2] & 1) == 0) return {};
    const auto* data = static_cast<const std::uint8_t*>(buffers.host) + slot * kVfBuffer;
    return {data, data + (d[3] & 0xFFFF)};
  }

  sim::Machine machine;
  bool through_pf;
  sim::Lan10g* pf = nullptr;
  sim::Lan10gVf* vf = nullptr;
  sim::DmaBlock tx_ring, rx_ring, buffers;

 private:
  std::uint32_t next_ = 0;
};

TEST(Lan10gVfTraffic, FrameRoundTripsIntoTheVfsQueueThroughEitherWindowAndRoute) {
  const struct {
    const char* name;
    bool through_pf;
    std::string wire;
    bool mac_loopback;
  } kCases[] = {
      {"own window, echo peer", false, "echo", false},
      {"PF's window, echo peer", true, "echo", false},
      {"own window, the PF's MAC loopback", false, "none", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VfPort port(c.through_pf, c.wire);
    ASSERT_NE(port.vf, nullptr);
    if (c.mac_loopback) {
      port.P(sim::lan10g::kAutoneg, static_cast<std::uint32_t>(port.pf->registers.Read(sim::lan10g::kAutoneg, 4)) |
                                        sim::lan10g::kAutocForceLinkUp);
      port.P(sim::lan10g::kMacControl, sim::lan10g::kMacLoopback);
    }
    const std::vector<std::uint8_t> frame = Frame(60, kVfAddress);
    port.Send(frame);
    EXPECT_EQ(port.Received(0), frame);
    EXPECT_EQ(port.VfRead(0x2010), 1u) << "the transmit head moved";
    EXPECT_EQ(port.pf->registers.Read(sim::lan10g::TransmitQueue(4) + sim::lan10g::kRingHead, 4), 1u)
        << "on the PF's queue 4";
    EXPECT_EQ(port.pf->registers.Read(sim::lan10g::SplitReceiveControl(4), 4), 2u | 1u << 25)
        << "split control of queue 4";
    EXPECT_EQ(port.VfRead(0x1014), 2u | 1u << 25);
  }
}

// Where a frame for VF 1's address goes: its queue only while the pools are
// on, its queue enabled and its address's entry in its pool; else the PF's
// queue 0.
TEST(Lan10gVfTraffic, PoolsSortToTheVfOnlyWhileOnEnabledAndMatching) {
  const struct {
    const char* name;
    std::uint32_t offset, value;
    bool to_vf;
  } kCases[] = {
      {"as set up", sim::lan10g::kMultipleQueueControl, 0xA, true},
      {"pools off", sim::lan10g::kMultipleQueueControl, 0x0, false},
      {"only bit 3 of the pools' mode", sim::lan10g::kMultipleQueueControl, 0x8, false},
      {"address in VF 2's pool", sim::lan10g::kPoolBits + 8 * (kVf + 1), 1u << 2, false},
      {"address in pool 33 and VF 1's", sim::lan10g::kPoolBits + 8 * (kVf + 1) + 4, 0x2, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VfPort port;
    ASSERT_NE(port.vf, nullptr);
    // The PF's own receive queue 0, a 2 KB legacy ring.
    const sim::DmaBlock ring = *port.machine.dma.Allocate(kVfSlots * 16);
    const sim::DmaBlock buffers = *port.machine.dma.Allocate(kVfSlots * kVfBuffer);
    for (std::uint32_t slot = 0; slot < kVfSlots; ++slot) {
      auto* d = VfPort::Descriptor(ring, slot);
      d[0] = static_cast<std::uint32_t>(buffers.physical + slot * kVfBuffer);
      d[1] = static_cast<std::uint32_t>((buffers.physical + slot * kVfBuffer) >> 32);
    }
    port.P(sim::lan10g::ReceiveQueue(0) + sim::lan10g::kRingBaseLow, static_cast<std::uint32_t>(ring.physical));
    port.P(sim::lan10g::ReceiveQueue(0) + sim::lan10g::kRingBaseHigh, static_cast<std::uint32_t>(ring.physical >> 32));
    port.P(sim::lan10g::ReceiveQueue(0) + sim::lan10g::kRingLength, kVfSlots * 16);
    port.P(sim::lan10g::ReceiveQueueControl(0), sim::lan10g::kQueueEnable);
    port.P(sim::lan10g::ReceiveQueue(0) + sim::lan10g::kRingTail, kVfSlots - 1);
    port.P(sim::lan10g::kFilterControl, sim::lan10g::kUnicastPromiscuous);  // the PF takes what the pools leave
    port.P(c.offset, c.value);
    port.pf->wire.Inject({.bytes = Frame(64, kVfAddress)});
    EXPECT_EQ(port.Received(0).size(), c.to_vf ? 64u : 0u);
    EXPECT_EQ(VfPort::Descriptor(ring, 0)[3] & 1, c.to_vf ? 0u : 1u) << "the PF's queue 0";
    EXPECT_EQ(port.pf->VfCounter(kVf, sim::lan10g_vf::kPacketsReceived), c.to_vf ? 1u : 0u);
  }

  VfPort port;
  ASSERT_NE(port.vf, nullptr);
  port.V(0x1028, 0);  // VF 1's receive queue stopped: not its frame
  port.pf->wire.Inject({.bytes = Frame(64, kVfAddress)});
  EXPECT_TRUE(port.Received(0).empty());
  EXPECT_EQ(port.pf->VfCounter(kVf, sim::lan10g_vf::kPacketsReceived), 0u);
}

// The VF's counters count its frames, read the same through both windows,
// do not clear when read and wrap at 32 bits; another VF's stay still.
TEST(Lan10gVfTraffic, CountersCountWrapAndStayPerVf) {
  VfPort port;
  ASSERT_NE(port.vf, nullptr);
  port.pf->SetVfCounter(kVf, sim::lan10g_vf::kPacketsReceived, 0xFFFFFFFF);
  port.pf->SetVfCounter(kVf, sim::lan10g_vf::kOctetsTransmitted, 0xFFFFFFF0);
  port.Send(Frame(60, kVfAddress));
  std::vector<std::uint8_t> group = Frame(100, {0x01, 0x7A, 0x1C, 0x40, 0x00, 0x02});
  port.P(sim::lan10g::ReceiveAddress(5), 0x401C7A01);
  port.P(sim::lan10g::ReceiveAddress(5) + 4, sim::lan10g::kAddressValid | 0x0200);
  port.P(sim::lan10g::kPoolBits + 8 * 5, 1u << kVf);
  port.Send(group);
  ASSERT_EQ(port.Received(1), group);

  const struct {
    std::uint32_t counter, value;
  } kCases[] = {
      {sim::lan10g_vf::kPacketsReceived, 1},  // wrapped past 0xFFFFFFFF
      {sim::lan10g_vf::kOctetsReceived, 160},   {sim::lan10g_vf::kMulticastReceived, 1},
      {sim::lan10g_vf::kPacketsTransmitted, 2}, {sim::lan10g_vf::kOctetsTransmitted, 0x90},  // wrapped
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.counter);
    EXPECT_EQ(port.VfRead(c.counter), c.value);
    EXPECT_EQ(port.VfRead(c.counter), c.value) << "a read leaves it";
    EXPECT_EQ(port.pf->registers.Read(*sim::lan10g_vf::PfOffset(c.counter, kVf), 4), c.value);
    EXPECT_EQ(port.pf->VfCounter(2, c.counter), 0u);
    port.vf->registers.Write(c.counter, 0, 4);
    EXPECT_EQ(port.VfRead(c.counter), c.value) << "software cannot write it";
  }
}

// The registers the PF's enabling of VFs writes hold what it writes on every
// generation with VFs; the indirect window keeps a word per VF and register.
TEST(Lan10gVfTraffic, EnablingRegistersHoldTheirValues) {
  for (const std::uint16_t device_id : {0x5208, 0x5400, 0x5600}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    sim::Machine machine;
    ASSERT_EQ(machine.LoadDescription("[[adapter]]\nbus = 4\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\ndevice_id = " +
                                          std::to_string(device_id) + "\n",
                                      "t.toml"),
              "");
    sim::RegisterFile& r = machine.adapter<sim::Lan10g>(sim::Pci::Key(4, 0, 0))->registers;
    for (const std::uint32_t offset : {0x5818u, 0xA600u, 0xA608u, 0xA7FCu, 0x11000u, 0x11050u, 0x898u, 0x51B0u,
                                       0x4900u, 0x8120u, 0xF000u, 0xF0FCu, 0x51E0u, 0x51E4u, 0x11088u}) {
      ASSERT_TRUE(r.Holds(offset)) << std::hex << offset;
      r.Write(offset, 0x0000000A, 4);
      EXPECT_EQ(r.Read(offset, 4), 0xAu) << std::hex << offset;
      r.Write(offset, 0, 4);
    }
    r.Write(0x11088, 0x80000004 | 3u << 16, 4);  // VF 3, register 1
    r.Write(0x1108C, r.Read(0x1108C, 4) | 0x4, 4);
    EXPECT_EQ(r.Read(0x1108C, 4), 0x4u);
    r.Write(0x11088, 0x80000004 | 2u << 16, 4);
    EXPECT_EQ(r.Read(0x1108C, 4), 0u) << "VF 2's word";
    r.Write(0x11088, 0x80000004 | 3u << 16, 4);
    EXPECT_EQ(r.Read(0x1108C, 4), 0x4u);
    r.Write(0x11088, 0, 4);
    EXPECT_EQ(r.Read(0x1108C, 4), 0u) << "the window closed";
  }
}

// A VF model and its PF go in either order: what stays behaves.
TEST(Lan10gVfTraffic, VfAndPfGoInEitherOrder) {
  {
    VfPort port;
    ASSERT_NE(port.vf, nullptr);
    sim::Pci& pci = port.machine.pci();
    pci.ConfigWrite(sim::Pci::Key(4, 0, 0), 0x168, 0x8, 4);  // the VFs go first
    EXPECT_EQ(port.pf->vf(kVf), nullptr);
    port.pf->wire.Inject({.bytes = Frame(64, kVfAddress)});
    EXPECT_EQ(port.pf->VfCounter(kVf, sim::lan10g_vf::kPacketsReceived), 0u) << "no VF takes it";
  }
  sim::Clock clock;
  auto vf = std::make_unique<sim::Lan10gVf>(clock);
  {
    sim::Lan10g pf(clock, sim::Lan10gPersonality::kVelnik);
    pf.AttachVf(*vf, kVf);
    pf.SetVfCounter(kVf, sim::lan10g_vf::kPacketsReceived, 7);
    EXPECT_EQ(vf->registers.Read(sim::lan10g_vf::kPacketsReceived, 4), 7u);
  }  // the PF goes first
  EXPECT_EQ(vf->pf(), nullptr);
  EXPECT_EQ(vf->registers.Read(sim::lan10g_vf::kPacketsReceived, 4), 7u) << "what it last showed, its own now";
  vf.reset();
}

}  // namespace
