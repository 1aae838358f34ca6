// The 100-megabit model driven as software drives it: the CSR's command
// byte, MDI and link-change registers, command blocks and receive frame
// descriptors in DMA memory, the statistics dump, its faults, and the
// `fe100` kind's keys and sample machine.
#include "sim/devices/fe100/fe100.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/hardware/dma.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

using namespace sim::fe100;

const std::string kFe100Entry =
    "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"fe100\"\ndevice_id = 0x0D00\n";

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | static_cast<std::uint32_t>(Get16(p + 2)) << 16; }
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, static_cast<std::uint16_t>(v));
  Put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// One described controller at 3:0.0 and DMA blocks of its lists.
struct Fe100Port {
  explicit Fe100Port(const std::string& extra = "wire = \"echo\"\n") {
    EXPECT_EQ(machine.LoadDescription(kFe100Entry + extra, (machine.files.cwd / "m.toml").string()), "");
    nic = machine.adapter<sim::Fe100>(sim::Pci::Key(3, 0, 0));
  }
  ~Fe100Port() {
    for (const sim::DmaBlock& block : blocks) machine.dma.Free(block.host);
  }
  std::uint8_t* Block(std::size_t bytes = 2064) {
    blocks.push_back(*machine.dma.Allocate(bytes, 4096));
    return static_cast<std::uint8_t*>(blocks.back().host);
  }
  std::uint32_t Physical(const std::uint8_t* host) const {
    return static_cast<std::uint32_t>(*machine.dma.PhysicalOf(host));
  }
  std::uint32_t Read(std::uint32_t offset, int width = 1) {
    return static_cast<std::uint32_t>(nic->registers.Read(offset, width));
  }
  void Write(std::uint32_t offset, std::uint32_t value, int width = 1) { nic->registers.Write(offset, value, width); }
  void Command(std::uint8_t command, std::uint32_t pointer = 0) {
    if (pointer != 0) Write(kPointer, pointer, 4);
    Write(kCommand, command);
  }
  void Wait(std::uint64_t us) { machine.clock.AdvanceTo(machine.clock.Now() + us * sim::kMicrosecond); }
  // A ring of `n` CBs, each linked to the next.
  std::vector<std::uint8_t*> CbRing(std::size_t n) {
    std::vector<std::uint8_t*> cbs;
    for (std::size_t i = 0; i < n; ++i) cbs.push_back(Block(kCbBytes));
    for (std::size_t i = 0; i < n; ++i) Put32(cbs[i] + 4, Physical(cbs[(i + 1) % n]));
    return cbs;
  }
  // A list of `n` RFDs of `size` bytes, the last one the end of the list.
  std::vector<std::uint8_t*> RfdList(std::size_t n, std::uint16_t size = 2048) {
    std::vector<std::uint8_t*> rfds;
    for (std::size_t i = 0; i < n; ++i) rfds.push_back(Block());
    for (std::size_t i = 0; i < n; ++i) {
      Put16(rfds[i] + 2, i + 1 == n ? kEndOfList : 0);
      Put32(rfds[i] + 4, Physical(rfds[(i + 1) % n]));
      Put32(rfds[i] + 8, 0xFFFFFFFF);
      Put16(rfds[i] + 14, size);
    }
    return rfds;
  }
  void Transmit(std::uint8_t* cb, const std::vector<std::uint8_t>& frame, std::uint16_t command = 0x4004) {
    Put16(cb + 2, command);
    Put32(cb + 8, 0xFFFFFFFF);
    Put16(cb + 12, static_cast<std::uint16_t>(frame.size() | 0x8000));
    std::memcpy(cb + 16, frame.data(), frame.size());
  }

  sim::Machine machine;
  sim::Fe100* nic = nullptr;
  std::vector<sim::DmaBlock> blocks;
};

std::vector<std::uint8_t> Frame(std::size_t bytes) {
  std::vector<std::uint8_t> frame(bytes);
  for (std::size_t i = 0; i < bytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return frame;
}

TEST(SimFe100, TheCommandByteClearsAfterItsDelayOrNever) {
  const struct Case {
    std::string faults;
    std::uint64_t clear_us;  // 0: never within the case
  } cases[] = {{"", 1}, {"faults = {command_us = 30}\n", 30}, {"faults = {command_stuck = true}\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    Fe100Port port(c.faults);
    port.Command(kLoadCuBase);
    if (c.clear_us > 1) {
      port.Wait(c.clear_us - 1);
      EXPECT_EQ(port.Read(kCommand), kLoadCuBase);
    }
    port.Wait(c.clear_us == 0 ? 1000 : 1);
    EXPECT_EQ(port.Read(kCommand), c.clear_us == 0 ? kLoadCuBase : 0);
  }
}

TEST(SimFe100, MdiReachesThePhyAtItsAddressAndIsReadyAfterItsDelay) {
  const struct Case {
    std::string extra;
    std::uint8_t address;
    bool ready;
  } cases[] = {{"", 1, true}, {"link = {media = \"fiber\"}\n", 0, true}, {"faults = {mdi_stuck = true}\n", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    Fe100Port port(c.extra);
    const std::uint32_t at = std::uint32_t{c.address} << 21;
    port.Write(kMdi, 0x08000000 | at | 2u << 16, 4);  // read register 2
    EXPECT_EQ(port.Read(kMdi, 4) & 0x10000000, 0u) << "not ready before its time";
    port.Wait(20);
    const std::uint32_t value = port.Read(kMdi, 4);
    EXPECT_EQ((value & 0x10000000) != 0, c.ready);
    EXPECT_EQ(value & 0xFFFF, 0x02A8u);
    port.Write(kMdi, 0x04000000 | at | 27u << 16 | 0x0005, 4);  // write register 27
    EXPECT_EQ(port.nic->phy().Read(c.address, 27), 0x0005);
    port.Write(kMdi, 0x08000000 | (at ^ (1u << 21)) | 2u << 16, 4);  // nothing at the other address
    EXPECT_EQ(port.Read(kMdi, 4) & 0xFFFF, 0xFFFFu);
  }
  Fe100Port fiber("link = {media = \"fiber\"}\n");
  EXPECT_EQ(fiber.machine.pci().Find(sim::Pci::Key(3, 0, 0))->Get(0x2E, 2), kFiberSubsystem);
}

TEST(SimFe100, LinkChangeShowsInBit31UntilWrittenBack) {
  Fe100Port port;
  EXPECT_EQ(port.Read(kLinkEvent, 4), 0u);
  port.nic->phy().Write(1, 0, 0x0800);  // power down: the link goes
  const std::uint32_t changed = port.Read(kLinkEvent, 4);
  EXPECT_EQ(changed, 0x80000000u);
  EXPECT_EQ(port.Read(kLinkEvent, 4), changed) << "it stays until written back";
  port.Write(kLinkEvent, changed, 4);
  EXPECT_EQ(port.Read(kLinkEvent, 4), 0u);
}

TEST(SimFe100, PortResetsAndTheGeneralControlHoldsThePhy) {
  Fe100Port port;
  std::uint8_t* rfd = port.RfdList(1)[0];
  port.Command(kRuStart, port.Physical(rfd));
  port.Write(kMask, 1);
  EXPECT_EQ(port.Read(kStatus) & kRuMask, kRuReady);
  port.Write(kPort, 2, 4);
  EXPECT_EQ(port.Read(kStatus) & kRuMask, kRuIdle);
  EXPECT_EQ(port.Read(kMask), 1u) << "a selective reset leaves the mask";
  port.Write(kPort, 0, 4);
  EXPECT_EQ(port.Read(kMask), 0u) << "a software reset unmasks interrupts";
  EXPECT_EQ(port.Read(kPointer, 4), 0u);
  port.Write(kGeneralControl, 0x08);
  EXPECT_TRUE(port.nic->phy().InReset());
  port.Write(kGeneralControl, 0x00);
  port.Wait(100);
  EXPECT_FALSE(port.nic->phy().InReset());
}

// The list engines as software's rings use them: a suspended NOP, then each
// command written after it with the suspend bit moved forward and a resume.
TEST(SimFe100, TheCommandUnitRunsBlocksFollowsLinksAndSuspends) {
  Fe100Port port;
  std::vector<std::uint8_t*> cbs = port.CbRing(4);
  std::vector<std::uint8_t*> rfds = port.RfdList(2);
  port.Command(kRuStart, port.Physical(rfds[0]));
  Put16(cbs[0] + 2, 0x4000);
  port.Command(kCuStart, port.Physical(cbs[0]));
  EXPECT_EQ(Get16(cbs[0]), 0xA000);
  EXPECT_EQ(port.Read(kStatus) & kCuMask, kCuSuspended);

  // Address setup and configure, then a transmit, each run by a resume.
  const std::uint8_t mac[6] = {0x02, 0x7A, 0x1C, 0, 0x0D, 0x08};
  Put16(cbs[1] + 2, 0x4001);
  std::memcpy(cbs[1] + 8, mac, 6);
  Put16(cbs[2] + 2, 0x4002);
  for (int i = 0; i < 32; ++i) cbs[2][8 + i] = static_cast<std::uint8_t>(i);
  Put16(cbs[0] + 2, 0);
  Put16(cbs[1] + 2, 0x0001);  // runs straight on to the configure
  port.Command(kCuResume);
  EXPECT_EQ(Get16(cbs[1]), 0xA000);
  EXPECT_EQ(Get16(cbs[2]), 0xA000);
  EXPECT_EQ(port.nic->station_address()[5], 0x08);
  EXPECT_EQ(port.nic->map()[19], 19);
  port.Transmit(cbs[3], Frame(60));
  Put16(cbs[2] + 2, 0x0002);
  port.Command(kCuResume);
  EXPECT_EQ(Get16(cbs[3]), 0xA000);
  EXPECT_EQ(port.Read(kStatus) & kCuMask, kCuSuspended);
  ASSERT_EQ(port.nic->wire.sent.size(), 1u);
  EXPECT_EQ(port.nic->wire.sent[0].bytes, Frame(60));
  EXPECT_EQ(port.nic->wire.sent[0].route, sim::WireRoute::kEcho);

  // The echo filled the first RFD: data at +16, count with both bits.
  EXPECT_EQ(Get16(rfds[0]) & 0x8000, 0x8000);
  EXPECT_EQ(Get16(rfds[0] + 12), 60 | 0xC000);
  EXPECT_EQ(std::vector<std::uint8_t>(rfds[0] + 16, rfds[0] + 16 + 60), Frame(60));

  // A resume while not suspended does nothing; an end-of-list block idles.
  const std::size_t ran = port.nic->cbs_run().size();
  Put16(cbs[0] + 2, 0xC000);
  Put16(cbs[3] + 2, 0x0004);
  port.Command(kCuResume);
  EXPECT_EQ(port.Read(kStatus) & kCuMask, kCuIdle);
  EXPECT_EQ(port.nic->cbs_run().size(), ran + 1);
  port.Command(kCuResume);
  EXPECT_EQ(port.nic->cbs_run().size(), ran + 1);
}

// Lists software got wrong: a circle with neither bit is followed no
// further than 4096 blocks, and a pointer to no memory stops either unit.
TEST(SimFe100, BrokenListsStopTheUnitsWithoutHanging) {
  Fe100Port port;
  std::vector<std::uint8_t*> cbs = port.CbRing(2);
  port.Command(kCuStart, port.Physical(cbs[0]));
  EXPECT_EQ(port.nic->cbs_run().size(), 4096u);
  EXPECT_EQ(port.Read(kStatus) & kCuMask, kCuActive);
  port.Command(kCuStart, 0x10);  // no memory there
  EXPECT_EQ(port.Read(kStatus) & kCuMask, kCuIdle);
  port.Command(kRuStart, 0x10);
  port.nic->wire.Inject({.bytes = Frame(60)});
  EXPECT_EQ(port.Read(kStatus) & kRuMask, kRuNoResources);
  EXPECT_EQ(port.nic->frames_dropped, 1u);
}

TEST(SimFe100, TheReceiveUnitRunsOutOfResourcesAtTheEndOfItsList) {
  Fe100Port port;
  std::vector<std::uint8_t*> rfds = port.RfdList(2, 100);
  port.Command(kRuStart, port.Physical(rfds[0]));
  port.nic->wire.Inject({.bytes = Frame(1514)});
  EXPECT_EQ(Get16(rfds[0] + 12), 100 | 0xC000) << "at most the RFD's size";
  port.nic->wire.Inject({.bytes = Frame(64)});
  EXPECT_EQ(Get16(rfds[1] + 12), 64 | 0xC000);
  EXPECT_EQ(port.Read(kStatus) & kRuMask, kRuNoResources);
  port.nic->wire.Inject({.bytes = Frame(64)});
  EXPECT_EQ(port.nic->frames_dropped, 1u);
  EXPECT_EQ(port.nic->counters[kRxResourceErrors], 1u);
  EXPECT_EQ(port.nic->counters[kRxGood], 2u);
  port.Command(kRuAbort);
  EXPECT_EQ(port.Read(kStatus) & kRuMask, kRuIdle);
}

TEST(SimFe100, FaultsBreakTheCountsOfFilledDescriptors) {
  const struct Case {
    std::string faults;
    std::uint16_t count;
  } cases[] = {{"faults = {count_without_valid = true}\n", 60 | 0x8000},
               {"faults = {count_beyond_rfd = true}\n", 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    Fe100Port port(c.faults);
    std::uint8_t* rfd = port.RfdList(1)[0];
    port.Command(kRuStart, port.Physical(rfd));
    port.nic->wire.Inject({.bytes = Frame(60)});
    EXPECT_EQ(Get16(rfd + 12), c.count);
    EXPECT_EQ(Get16(rfd) & 0x8000, 0x8000);
  }
}

TEST(SimFe100, ADumpWritesTheCountersAndItsWordThenZeroesThemUnlessLost) {
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost);
    Fe100Port port(lost ? "faults = {lost_dump = true}\n" : "");
    std::uint8_t* area = port.Block(184);
    for (std::size_t i = 0; i < kDumpCounters; ++i) port.nic->counters[i] = static_cast<std::uint32_t>(i + 1);
    port.Command(kLoadDumpAddress, port.Physical(area));
    port.Command(kDumpReset);
    EXPECT_EQ(Get32(area + 64), lost ? 0u : kDumpDone);
    EXPECT_EQ(Get32(area + 40), lost ? 0u : 11u);
    EXPECT_EQ(port.nic->counters[10], lost ? 11u : 0u);
  }
}

TEST(SimFe100, LoopbacksKeepFramesOffTheWire) {
  Fe100Port port("");
  std::vector<std::uint8_t*> cbs = port.CbRing(2);
  std::uint8_t* rfd = port.RfdList(1)[0];
  port.Command(kRuStart, port.Physical(rfd));
  // Configure byte 10 = 0x40 loops inside the MAC, then a transmit.
  Put16(cbs[0] + 2, 0x0002);
  cbs[0][8 + 10] = 0x40;
  port.Transmit(cbs[1], Frame(60), 0x8004);
  port.Command(kCuStart, port.Physical(cbs[0]));
  ASSERT_EQ(port.nic->wire.sent.size(), 1u);
  EXPECT_EQ(port.nic->wire.sent[0].route, sim::WireRoute::kMacLoopback);
  EXPECT_EQ(Get16(rfd + 12), 60 | 0xC000);
  // PHY control bit 14 loops in the PHY; with neither, nothing at the far end.
  cbs[0][8 + 10] = 0x00;
  port.nic->phy().Write(1, 0, 0x6100);
  port.Command(kCuStart, port.Physical(cbs[0]));
  EXPECT_EQ(port.nic->wire.sent[1].route, sim::WireRoute::kPhyLoopback);
  port.nic->phy().Write(1, 0, 0x3100);
  port.Wait(10000);
  port.Command(kCuStart, port.Physical(cbs[0]));
  EXPECT_EQ(port.nic->wire.sent[2].route, sim::WireRoute::kLost);
}

TEST(SimFe100Kind, KeysAndBoards) {
  {
    Fe100Port port("eeprom = {words = 256, busy_forever = true}\nflash = {size = 0x8000, expansion_rom = true}\n");
    EXPECT_EQ(port.nic->eeprom().WordCount(), 256u);
    EXPECT_TRUE(port.nic->eeprom().faults.busy_forever);
    ASSERT_NE(port.nic->flash(), nullptr);
    EXPECT_EQ(port.nic->flash()->row().size, 0x8000u);
    sim::PciFunction& function = *port.machine.pci().Find(sim::Pci::Key(3, 0, 0));
    const std::uint32_t flash_bar = function.Dword(0x18) & 0xFFFFFFF0u;
    EXPECT_NE(flash_bar, 0u);
    EXPECT_EQ(port.machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x30, 4), flash_bar) << "as firmware leaves it";
    port.machine.pci().ConfigWrite(sim::Pci::Key(3, 0, 0), 0x30, flash_bar | 1, 4);
    EXPECT_EQ(port.machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x30, 4), flash_bar | 1);
  }
  Fe100Port plain("");
  EXPECT_EQ(plain.machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x30, 4), 0u) << "no expansion-ROM BAR";
  EXPECT_EQ(plain.nic->flash(), nullptr);
  EXPECT_LT(plain.Physical(plain.Block(16)), 0xFFFFFFFFu) << "DMA below 4 GiB";

  const std::string bad[] = {"eeprom = {words = 128}\n", "link = {speed = 1000}\n", "phy = {kind = \"m88\"}\n",
                             "flash = {size = 0x3000}\n", "link = {ability = 0x20}\n"};
  for (const std::string& extra : bad) {
    sim::Machine machine;
    EXPECT_NE(machine.LoadDescription(kFe100Entry + extra, (machine.files.cwd / "m.toml").string()), "") << extra;
  }
}

TEST(SimFe100Kind, TheSampleMachineLoadsEveryBoard) {
  sim::Machine machine;
  ASSERT_EQ(test::LoadSampleMachine(machine, "fe100.toml"), "");
  std::size_t count = 0;
  for (std::uint32_t bus = 3; bus <= 8; ++bus) {
    sim::Fe100* nic = machine.adapter<sim::Fe100>(sim::Pci::Key(bus, 0, 0));
    ASSERT_NE(nic, nullptr) << bus;
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < nic->eeprom().WordCount(); ++i)
      sum = static_cast<std::uint16_t>(sum + nic->eeprom().Word(i));
    EXPECT_EQ(sum, 0xBABA) << bus;
    ++count;
  }
  EXPECT_EQ(count, 6u);
}

}  // namespace
