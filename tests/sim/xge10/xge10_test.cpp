// The early 10-gigabit model driven as software drives it: its EEPROM's
// lines, the resets, the MDIO registers onto the optics' PHY, the statistics,
// and the `xge10` kind's keys and sample machine.
#include "sim/devices/xge10/xge10.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/hardware/dma.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

using namespace sim::xge10;

const std::string kXge10Entry =
    "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"xge10\"\ndevice_id = 0x1A10\n";

// One described controller at 3:0.0.
struct Xge10Port {
  explicit Xge10Port(const std::string& extra = "wire = \"echo\"\n") {
    EXPECT_EQ(machine.LoadDescription(kXge10Entry + extra, (machine.files.cwd / "m.toml").string()), "");
    nic = machine.adapter<sim::Xge10>(sim::Pci::Key(3, 0, 0));
  }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic->registers.Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic->registers.Write(offset, value, 4); }
  void Wait(std::uint64_t us) { machine.clock.AdvanceTo(machine.clock.Now() + us * sim::kMicrosecond); }
  // One clause-45 access as the MDIO registers take it: an address cycle, then the operation.
  std::uint16_t Mdio(std::uint8_t device, std::uint16_t reg, std::uint32_t op, std::uint16_t data = 0) {
    const std::uint32_t command = reg | std::uint32_t{device} << 16;
    Write(kMdioData, data);
    Write(kMdioCommand, command | kMdioBusy);
    Wait(10);
    EXPECT_EQ(Read(kMdioCommand) & kMdioBusy, 0u);
    Write(kMdioCommand, command | kMdioBusy | op);
    Wait(10);
    EXPECT_EQ(Read(kMdioCommand) & kMdioBusy, 0u);
    return static_cast<std::uint16_t>(Read(kMdioData) >> 16);
  }
  // A Microwire read of one word through register 0x018's lines.
  std::uint16_t EepromWord(std::uint8_t index) {
    auto line = [&](std::uint32_t bits) { Write(kEepromControl, bits); };
    auto send = [&](std::uint32_t bit) {
      const std::uint32_t di = bit ? 0x4u : 0u;
      line(0x2 | di);
      line(0x3 | di);
      line(0x2 | di);
    };
    line(0x2);
    const std::uint32_t frame = 0b110u << 6 | index;  // start, read, six address bits
    for (int i = 8; i >= 0; --i) send((frame >> i) & 1);
    std::uint16_t word = 0;
    for (int i = 0; i < 16; ++i) {
      line(0x3);
      word = static_cast<std::uint16_t>(word << 1 | ((Read(kEepromControl) >> 3) & 1));
      line(0x2);
    }
    line(0);
    return word;
  }

  sim::Machine machine;
  sim::Xge10* nic = nullptr;
};

TEST(SimXge10, EepromLinesReadTheImageAndControl1ReloadsRar0) {
  Xge10Port port("eeprom = {image = \"" + test::TestDataPath("../machines/xge10/optics_a.bin") + "\"}\n");
  ASSERT_NE(port.nic, nullptr);
  EXPECT_EQ(port.EepromWord(0), 0x7A02);
  EXPECT_EQ(port.EepromWord(13), kDeviceA);
  EXPECT_EQ(port.EepromWord(10), 0x4000);
  // RAR 0 holds the EEPROM's address from power-on; a write moves it, 0x2000 at 0x008 brings it back.
  EXPECT_EQ(port.Read(kRar), 0x101C7A02u);
  EXPECT_EQ(port.Read(kRar + 4), 0x80000A00u);
  port.Write(kRar, 0x12345678);
  port.Write(kControl1, kReload);
  EXPECT_EQ(port.Read(kRar), 0x101C7A02u);
  EXPECT_EQ(port.Read(kControl1) & kReload, 0u);
}

TEST(SimXge10, GlobalResetClearsBit26AfterItsTimeOrNever) {
  for (const bool stuck : {false, true}) {
    SCOPED_TRACE(stuck);
    Xge10Port port(stuck ? "link = {reset_stuck = true}\n" : "");
    port.Write(kMta + 8, 0xFFFF);
    port.Write(kPauseTime, 0x1234);
    port.Write(kControl, 0x07F40000);
    EXPECT_EQ(port.nic->resets, 1u);
    EXPECT_EQ(port.Read(kMta + 8), 0u) << "the MAC's registers go back to their defaults";
    EXPECT_EQ(port.Read(kPauseTime), 0u);
    EXPECT_NE(port.Read(kControl) & kReset, 0u) << "still resetting";
    port.Wait(1000);
    EXPECT_EQ((port.Read(kControl) & kReset) != 0, stuck);
    EXPECT_EQ(port.Read(kControl) & ~kReset, 0x03F40000u) << "the rest as written";
  }
}

TEST(SimXge10, LinkResetAlignsTheLanesAfterItsTimeOrNever) {
  struct Case {
    const char* extra;
    bool status_up;
    bool aligned_after;
  };
  const Case cases[] = {
      {"", true, true},
      {"link = {never_aligns = true}\n", true, false},
      {"link = {plugged = false}\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    Xge10Port port(c.extra);
    EXPECT_EQ((port.Read(kStatus) & kLinkUp) != 0, c.status_up);
    EXPECT_EQ((port.Read(kXpcsStatus) & kAligned) != 0, c.status_up) << "on since long ago";
    port.Write(kControl, kLinkReset);
    EXPECT_EQ(port.Read(kControl) & kLinkReset, 0u);
    EXPECT_EQ(port.Read(kXpcsStatus) & kAligned, 0u);
    port.Wait(13);
    EXPECT_EQ(port.Read(kXpcsStatus) & kAligned, 0u) << "aligns after 20 us";
    port.Wait(13);
    EXPECT_EQ((port.Read(kXpcsStatus) & kAligned) != 0, c.aligned_after);
  }
}

TEST(SimXge10, StatusCauseStatisticsAndLoopback) {
  Xge10Port port;
  EXPECT_EQ(port.Read(kStatus), kLinkUp | 0x2000u | 0x1000u | 0x8000u) << "PCI-X, 64 bits, 133 MHz";
  Xge10Port conventional("pcix = false\n");
  EXPECT_EQ(conventional.Read(kStatus), kLinkUp);

  port.nic->registers.Set(kInterruptCause, 0x4);
  EXPECT_EQ(port.Read(kInterruptCause), 0x4u);
  EXPECT_EQ(port.Read(kInterruptCause), 0u) << "read to clear";
  for (const std::uint32_t offset : {kStatisticsFirst, 0x2150u, kStatisticsLast}) {
    port.nic->registers.Set(offset, 7);
    port.Write(offset, 0);
    EXPECT_EQ(port.Read(offset), 7u) << offset;
    EXPECT_EQ(port.Read(offset), 0u) << offset;
  }

  EXPECT_EQ(port.nic->Loopback(), sim::WireLoopback::kNone);
  port.Write(kControl, kLoopback);
  EXPECT_EQ(port.nic->Loopback(), sim::WireLoopback::kNone) << "needs 0x4050 bit 10 too";
  port.Write(kMacLoopback, kMacLoopbackBit);
  EXPECT_EQ(port.nic->Loopback(), sim::WireLoopback::kMac);
  EXPECT_TRUE(port.nic->LedOn());
  port.Write(kControl, kLedOff);
  EXPECT_FALSE(port.nic->LedOn());
}

TEST(SimXge10, MdioReachesTheOpticsVendorBytesAndTheBusyBitCanStick) {
  Xge10Port port("optics_vendor = \"OTH\"\n");
  std::string vendor;
  for (std::uint16_t reg = kOpticsVendor; reg < kOpticsVendor + kOpticsVendorBytes; ++reg) {
    vendor += static_cast<char>(port.Mdio(1, reg, kMdioRead));
  }
  EXPECT_EQ(vendor, "OTH  ");
  EXPECT_EQ(port.Mdio(1, sim::Phy45::kIdentifierHigh, kMdioRead), 0x7A1C);
  EXPECT_EQ(port.Mdio(2, 0, kMdioRead), 0xFFFF) << "no such MMD";
  port.Mdio(3, 0x0010, kMdioWrite, 0x0123);
  EXPECT_EQ(port.nic->phy().Peek(3, 0x0010), 0x0123);

  Xge10Port stuck("link = {mdio_stuck = true}\n");
  stuck.Write(kMdioCommand, kMdioBusy | kMdioRead);
  stuck.Wait(1000);
  EXPECT_NE(stuck.Read(kMdioCommand) & kMdioBusy, 0u);
}

// Rings of four descriptors each way: a frame sent reaches the echo peer,
// comes back into the receive ring, and the counters see both.
TEST(SimXge10, RingsSendReceiveAndCount) {
  Xge10Port port;
  std::vector<sim::DmaBlock> blocks;
  auto block = [&](std::size_t bytes) {
    blocks.push_back(*port.machine.dma.Allocate(bytes, 4096));
    std::memset(blocks.back().host, 0, bytes);
    return static_cast<std::uint8_t*>(blocks.back().host);
  };
  auto physical = [&](const std::uint8_t* host) {
    return static_cast<std::uint64_t>(*port.machine.dma.PhysicalOf(host));
  };
  std::uint8_t* tx = block(64);
  std::uint8_t* rx = block(64);
  std::uint8_t* frame = block(64);
  std::uint8_t* rx_buffers[4];
  for (int i = 0; i < 4; ++i) {
    rx_buffers[i] = block(kReceiveBufferBytes);
    const std::uint64_t address = physical(rx_buffers[i]);
    std::memcpy(rx + 16 * i, &address, 8);
  }
  for (int i = 0; i < 60; ++i) frame[i] = static_cast<std::uint8_t>(i);
  port.Write(0x118, static_cast<std::uint32_t>(physical(rx)));
  port.Write(0x11C, static_cast<std::uint32_t>(physical(rx) >> 32));
  port.Write(0x120, 64);
  port.Write(0x128, 0);
  port.Write(0x130, 3);
  port.Write(0x608, static_cast<std::uint32_t>(physical(tx)));
  port.Write(0x60C, static_cast<std::uint32_t>(physical(tx) >> 32));
  port.Write(0x610, 64);
  port.Write(0x618, 0);
  const std::uint64_t address = physical(frame);
  const std::uint32_t command = 0x09100000 | 60;
  std::memcpy(tx, &address, 8);
  std::memcpy(tx + 8, &command, 4);
  port.Write(0x620, 1);

  EXPECT_EQ(tx[12] & 1, 1) << "done";
  EXPECT_EQ(port.Read(0x618), 1u);
  ASSERT_EQ(port.nic->wire.sent.size(), 1u);
  EXPECT_EQ(port.nic->wire.sent[0].route, sim::WireRoute::kEcho);
  EXPECT_EQ(rx[12] & 3, 3) << "done, end of packet";
  EXPECT_EQ(rx[8] | rx[9] << 8, 60);
  EXPECT_EQ(std::memcmp(rx_buffers[0], frame, 60), 0);
  EXPECT_EQ(port.Read(kSentPackets), 1u);
  EXPECT_EQ(port.Read(kReceivedPackets), 1u);
  EXPECT_EQ(port.Read(kReceivedPackets), 0u) << "read to clear";
  for (const sim::DmaBlock& b : blocks) port.machine.dma.Free(b.host);
}

TEST(SimXge10, PacketBufferThroughPagesAndWindows) {
  Xge10Port port;
  struct Case {
    std::uint32_t page_register, page, window, byte;
  };
  const Case cases[] = {{kReceivePage, 0x3F000, kReceiveWindow, 0x3F000 + 0xFFC},
                        {kTransmitPage, 0x0000, kTransmitWindow, 0x40000},
                        {kTransmitPage, 0x7000, kTransmitWindow, 0x47000 + 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    port.Write(c.page_register, c.page);
    const std::uint32_t register_offset = c.window + (c.byte & 0xFFF);
    port.Write(register_offset, 0xA5A50000 | c.byte);
    std::uint32_t stored = 0;
    std::memcpy(&stored, port.nic->packet_buffer.data() + c.byte, 4);
    EXPECT_EQ(stored, 0xA5A50000 | c.byte);
    EXPECT_EQ(port.Read(register_offset), 0xA5A50000 | c.byte);
  }
  port.Write(kTransmitPage, 0x8000);
  port.Write(kTransmitWindow, 1);
  EXPECT_EQ(port.Read(kTransmitWindow), 0u) << "a page past the transmit part";
}

TEST(SimXge10Kind, KeysBarsAndBadValues) {
  {
    Xge10Port port("io = false\nflash = false\neeprom = {busy_forever = true}\n");
    EXPECT_EQ(port.nic->flash(), nullptr);
    EXPECT_TRUE(port.nic->eeprom().faults.busy_forever);
    EXPECT_EQ(port.machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x18, 4), 0u) << "no I/O BAR";
  }
  Xge10Port port("flash = {size = 0x10000}\n");
  ASSERT_NE(port.nic->flash(), nullptr);
  EXPECT_EQ(port.nic->flash()->row().size, 0x10000u);
  EXPECT_EQ(port.machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x18, 4) & 1u, 1u) << "the I/O pair";
  EXPECT_EQ(port.machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), 0x2C, 2), 0x7A1Cu);
  port.machine.pci().ConfigWrite(sim::Pci::Key(3, 0, 0), kConfigDword39, 0xFFFFFFFF, 4);
  EXPECT_EQ(port.machine.pci().ConfigRead(sim::Pci::Key(3, 0, 0), kConfigDword39, 4), 0x00FF0000u);

  const std::string bad[] = {"optics_vendor = \"TOOLONG\"\n", "flash = {size = 0x3000}\n", "link = {align_us = -1}\n",
                             "pcix = 1\n", "eeprom = {words = 64}\n"};
  for (const std::string& extra : bad) {
    sim::Machine machine;
    EXPECT_NE(machine.LoadDescription(kXge10Entry + extra, (machine.files.cwd / "m.toml").string()), "") << extra;
  }
}

TEST(SimXge10Kind, TheSampleMachineHasOneAdapterPerOpticsKind) {
  sim::Machine machine;
  ASSERT_EQ(test::LoadSampleMachine(machine, "xge10.toml"), "");
  struct Board {
    std::uint32_t bus;
    std::uint16_t word13;
    const char* vendor;
    bool good;
  };
  const Board boards[] = {{3, kDeviceA, "ARVAN", true},
                          {4, kDeviceB, "ARVAN", true},
                          {5, kDeviceB, "OTHER", true},
                          {6, kDeviceC, "ARVAN", true},
                          {7, kDeviceD, "ARVAN", false}};
  for (const Board& board : boards) {
    SCOPED_TRACE(board.bus);
    sim::Xge10* nic = machine.adapter<sim::Xge10>(sim::Pci::Key(board.bus, 0, 0));
    ASSERT_NE(nic, nullptr);
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < 64; ++i) sum = static_cast<std::uint16_t>(sum + nic->eeprom().Word(i));
    EXPECT_EQ(sum == 0xBABA, board.good);
    EXPECT_EQ(nic->eeprom().Word(13), board.word13);
    EXPECT_EQ(nic->phy().Peek(1, kOpticsVendor + 4), static_cast<std::uint8_t>(board.vendor[4]));
    ASSERT_NE(nic->flash(), nullptr);
  }
}

}  // namespace
