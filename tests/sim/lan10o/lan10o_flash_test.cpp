// The lan10o board's flash controller driven as software drives it: commands
// on the serial part through registers 0x28 and 0x2C, the busy and FIFO
// state bits, the part's status register, lost commands, the switches and
// the `flash` key.
#include "sim/devices/lan10o/lan10o_flash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/devices/lan10o/lan10o.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

using namespace sim::lan10o;

struct FlashRig {
  explicit FlashRig(const std::string& flash = "") {
    const std::string error = flash.empty() ? test::LoadSampleMachine(machine, "lan10o.toml")
                                            : machine.LoadDescription(
                                                  "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan10o\"\n"
                                                  "device_id = 0x1E11\nflash = " +
                                                      flash + "\n",
                                                  (machine.files.cwd / "m.toml").string());
    EXPECT_EQ(error, "");
    nic = machine.adapter<sim::Lan10o>(sim::Pci::Key(3, 0, 0));
  }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic->registers().Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic->registers().Write(offset, value, 4); }
  // Reads of 0x28 until bit 0 clears: how many showed it set.
  std::uint32_t Settle() {
    std::uint32_t busy = 0;
    while ((Read(kFlashCommand) & kFlashBusy) != 0 && busy < 100) ++busy;
    return busy;
  }
  // A command, run to the end.
  void Run(std::uint8_t opcode, std::uint32_t address = 0, std::uint32_t data = 0) {
    Write(kFlashData, data);
    Write(kFlashCommand, std::uint32_t{opcode} << 24 | address);
    Settle();
  }
  std::uint32_t Dword(std::uint32_t address) {
    Run(kFlashRead, address);
    return Read(kFlashData);
  }
  std::uint8_t PartStatus() {
    Run(kFlashReadStatus);
    return static_cast<std::uint8_t>(Read(kFlashData));
  }
  sim::Lan10oFlash& flash() { return *nic->board().flash; }

  sim::Machine machine;
  sim::Lan10o* nic = nullptr;
};

TEST(SimLan10oFlash, CommandsRunOnThePartAndTheControllerShowsBusyItsReads) {
  FlashRig rig;
  EXPECT_EQ(rig.Read(kFlashCommand), kFlashFifoReady) << "idle, FIFO ready";
  // The sample image: byte i is i * 7 + 3; the low byte of the dword is the lowest address.
  rig.Write(kFlashCommand, std::uint32_t{kFlashRead} << 24 | 4);
  EXPECT_EQ(rig.Settle(), 2u);
  EXPECT_EQ(rig.Read(kFlashData), 0x342D261Fu);
  EXPECT_EQ(rig.Dword(7), 0x342D261Fu) << "the controller moves whole dwords";

  // A program without write enable leaves the part alone; with it, the part
  // stays in progress its status reads.
  const std::uint32_t blank = 0x10000;
  rig.Run(kFlashProgram, blank, 0x11223344);
  EXPECT_EQ(rig.Dword(blank), 0xFFFFFFFFu);
  rig.Run(kFlashWriteEnable);
  EXPECT_EQ(rig.PartStatus(), sim::spi_part::kWriteEnabled);
  rig.Run(kFlashProgram, blank, 0x11223344);
  EXPECT_EQ(rig.PartStatus() & sim::spi_part::kBusy, sim::spi_part::kBusy);
  EXPECT_EQ(rig.PartStatus() & sim::spi_part::kBusy, sim::spi_part::kBusy);
  EXPECT_EQ(rig.PartStatus(), 0);
  EXPECT_EQ(rig.Dword(blank), 0x11223344u);

  // A command written while the controller is busy, or one it does not know, is lost.
  const std::size_t ran = rig.flash().commands.size();
  rig.Write(kFlashCommand, std::uint32_t{kFlashWriteEnable} << 24);
  rig.Write(kFlashCommand, std::uint32_t{kFlashRead} << 24);
  rig.Settle();
  rig.Write(kFlashCommand, 0x20u << 24 | blank);
  EXPECT_EQ(rig.Read(kFlashCommand), kFlashFifoReady) << "an unknown opcode leaves the controller idle";
  EXPECT_EQ(rig.flash().commands.size(), ran + 1);
  EXPECT_EQ(rig.PartStatus(), sim::spi_part::kWriteEnabled) << "the read was lost, the enable ran";

  // The block erase takes the 64 KB block of its address, the chip erase all.
  rig.Run(kFlashBlockErase, blank + 4);
  while (rig.PartStatus() != 0) {
  }
  EXPECT_EQ(rig.Dword(blank), 0xFFFFFFFFu);
  EXPECT_EQ(rig.Dword(0), 0x18110A03u) << "another block";
  rig.Run(kFlashWriteEnable);
  rig.Run(kFlashChipErase);
  while (rig.PartStatus() != 0) {
  }
  EXPECT_EQ(rig.Dword(0), 0xFFFFFFFFu);

  // The status register takes 0x2C's low byte once enabled; a reset keeps the contents.
  rig.Run(kFlashWriteEnable);
  rig.Run(kFlashWriteStatus, 0, 0x1C);
  EXPECT_EQ(rig.PartStatus(), 0x1C);
  rig.nic->Reset();
  EXPECT_EQ(rig.flash().part().status(), 0x1C);
}

TEST(SimLan10oFlash, SwitchesHoldTheControllerBusyOrItsFifoNotReady) {
  FlashRig rig("{busy_reads = 0, write_polls = 0, stuck_busy = true}");
  EXPECT_EQ(rig.Read(kFlashCommand) & kFlashBusy, 0u) << "busy only once a command ran";
  rig.Write(kFlashCommand, std::uint32_t{kFlashWriteEnable} << 24);
  EXPECT_EQ(rig.Settle(), 100u);
  rig.flash().stuck_busy = false;
  EXPECT_EQ(rig.Settle(), 0u) << "no busy reads asked for";

  rig.flash().fifo_never_ready = true;
  EXPECT_EQ(rig.Read(kFlashCommand) & kFlashFifoMask, 0u);
  rig.Run(kFlashWriteEnable);
  rig.Run(kFlashWriteStatus);
  EXPECT_EQ(rig.Read(kFlashCommand) & kFlashFifoMask, 0u) << "never";
  rig.flash().fifo_never_ready = false;
  rig.flash().fifo_blocked = true;
  EXPECT_EQ(rig.Read(kFlashCommand) & kFlashFifoMask, 0u);
  rig.Run(kFlashWriteEnable);
  rig.Run(kFlashWriteStatus);
  EXPECT_EQ(rig.Read(kFlashCommand) & kFlashFifoMask, kFlashFifoReady) << "until the status register is written";

  sim::Machine machine;
  const std::string error = machine.LoadDescription(
      "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan10o\"\ndevice_id = 0x1E11\nflash = {busy_reads = "
      "1001}\n",
      (machine.files.cwd / "m.toml").string());
  EXPECT_NE(error.find("busy_reads"), std::string::npos) << error;
}

}  // namespace
