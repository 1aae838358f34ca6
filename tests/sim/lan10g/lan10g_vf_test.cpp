// The 10-gigabit virtual functions: a described VF's window onto its PF's
// registers of that VF, its resets and its mailbox through both windows
// with the scripted PF handing out its address, the PF's SR-IOV capability
// making VFs, scripted VF software answering the PF, and the entries the
// description refuses.
#include "sim/devices/lan10g/lan10g_vf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sim/devices/blocks/mailbox/mailbox_vf_responder.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"

namespace {

using sim::kMicrosecond;

constexpr char kPf[] = R"(
[[adapter]]
bus = 4
device = 0
function = 0
model = "lan10g"
device_id = 0x5208
)";

std::string Vf(const std::string& vf) {
  return "[[adapter]]\nbus = 4\ndevice = 16\nfunction = 1\nmodel = \"lan10g_vf\"\ndevice_id = 0x5300\n" + vf + "\n";
}

void After(sim::Machine& machine, std::uint64_t us) { machine.clock.AdvanceTo(machine.clock.Now() + us * kMicrosecond); }

TEST(Lan10gVfModel, RegistersSitInThePfsWindow) {
  const struct {
    std::uint32_t offset, vf;
    std::optional<std::uint32_t> pf;
  } kCases[] = {
      {0x0000, 5, 0x0314},   {0x0008, 5, 0x0008},  {0x0010, 7, 0x42A4},  {0x02FC, 5, 0x4C14},
      {0x0100, 2, 0x0B08},   {0x0140, 2, 0x4E08},  {0x1080, 20, 0xD480}, {0x2018, 3, 0x6318},
      {0x1028, 0, 0x1028},   {0x203C, 1, 0x613C},  {0x1100, 0, std::nullopt},
      {0x1020, 2, 0x10A0},   {0x201C, 2, 0x8308},  {0x2020, 3, 0x8418}, {0x1034, 1, 0xD05C},  // counters
      {0x1024, 0, std::nullopt},  // no register of a queue's
      {0x0200, 0, std::nullopt},  // the words are the PF's own rows
      {0x0000, 64, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(sim::lan10g_vf::PfOffset(c.offset, c.vf), c.pf) << std::hex << c.offset << " VF " << std::dec << c.vf;
  }
}

TEST(Lan10gVfModel, DescribedVfResetsAndTalksThroughEitherWindow) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(std::string(kPf) + Vf("vf = {pf = \"04:00.0\", number = 3, address = \"02:7a:1c:40:00:03\"}"),
                                    "t.toml"),
            "");
  auto* pf = machine.adapter<sim::Lan10g>(sim::Pci::Key(4, 0, 0));
  auto* vf = machine.adapter<sim::Lan10gVf>(sim::Pci::Key(4, 16, 1));
  ASSERT_NE(pf, nullptr);
  ASSERT_NE(vf, nullptr);
  ASSERT_NE(pf->mailbox_responder, nullptr);
  EXPECT_EQ(pf->vf(3), vf);
  sim::RegisterFile& pfr = pf->registers;
  sim::RegisterFile& vfr = vf->registers;

  // Its reset, by its own control or the PF's view of it: the reset event
  // (velnik reads it at 0x600), then reset done from the scripted PF.
  vfr.Write(0x0, 0x04000000, 4);
  pfr.Write(0x30C, 0x04000000, 4);
  EXPECT_EQ(pf->vf_resets(3), 2u);
  EXPECT_EQ(pfr.Read(0x600, 4), 0x8u);
  EXPECT_EQ(pfr.Read(0x30C, 4), 0u);
  pfr.Write(0x700, 0x8, 4);
  EXPECT_EQ(pfr.Read(0x600, 4), 0u);
  After(machine, 20);
  EXPECT_EQ(pfr.Read(0x4C0C, 4), sim::mailbox::kPfResetDone);

  // The reset request through the PF's window, the reply read through its own.
  pfr.Write(0x4C0C, sim::mailbox::kVfOwns, 4);
  pfr.Write(0x130C0, 1, 4);
  pfr.Write(0x4C0C, sim::mailbox::kVfSend, 4);
  After(machine, 100);
  EXPECT_EQ(vfr.Read(0x2FC, 4), sim::mailbox::kPfAcked | sim::mailbox::kPfSent);
  EXPECT_EQ(vfr.Read(0x200, 4), 0x80000001u);
  EXPECT_EQ(vfr.Read(0x204, 4), 0x401C7A02u);
  EXPECT_EQ(vfr.Read(0x208, 4), 0x0300u);
  EXPECT_EQ(vfr.Read(0x20C, 4), 0u);  // the hash type

  // Its interrupt registers and queues are the PF's of VF 3.
  vfr.Write(0x108, 0xF, 4);
  EXPECT_EQ(pfr.Read(0xD0C, 4), 0xFu);
  pfr.Write(0xE0C, 0x3, 4);
  EXPECT_EQ(vfr.Read(0x108, 4), 0xCu);
  pfr.Set(0xB0C, 0x5);
  EXPECT_EQ(vfr.Read(0x100, 4), 0x5u);
  EXPECT_EQ(vfr.Read(0x100, 4), 0u);
  vfr.Write(0x2068, 0x02000000, 4);  // transmit queue 1's control: the PF's queue 13
  EXPECT_EQ(pfr.Read(0x6368, 4), 0x02000000u);
  pfr.Write(0x13A8, 0x0402, 4);  // the PF's receive queue 14: its queue 2
  EXPECT_EQ(vfr.Read(0x10A8, 4), 0x0402u);
  vfr.Write(0x2040, 0x12340000, 4);  // transmit queue 1's ring base: the PF's queue 13
  EXPECT_EQ(pfr.Read(0x6340, 4), 0x12340000u);
  // Split control and ordering of the PF's queues below 16 live at 0x2100
  // and 0x2200; their places in the queue block are the same registers.
  vfr.Write(0x1094, 0x1234, 4);
  EXPECT_EQ(pfr.Read(0x2138, 4), 0x1234u);
  EXPECT_EQ(pfr.Read(0x1394, 4), 0x1234u);
  pfr.Write(0x2238, 0x0A00, 4);
  EXPECT_EQ(vfr.Read(0x108C, 4), 0x0A00u);
  EXPECT_EQ(vfr.Read(0x10, 4), pfr.Read(0x42A4, 4));
  EXPECT_EQ(vfr.Read(0x10, 4) & 0x40000000, 0x40000000u);
}

// A PF described with `sriov`: its capability, the VFs enabling makes where
// the offset and the stride put them, and scripted VF software a test
// plays VF 3 with.
TEST(Lan10gSriov, DescribedPfMakesItsVfs) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(
                std::string(kPf) + "sriov = {total_vfs = 4, first_offset = 0x200, stride = 4, vf_bar0 = 0xD8000000}\n",
                "t.toml"),
            "");
  const std::uint32_t key = sim::Pci::Key(4, 0, 0);
  sim::Pci& pci = machine.pci();
  EXPECT_EQ(pci.ConfigRead(key, 0x160, 4), 0x00010010u);
  EXPECT_EQ(pci.ConfigRead(key, 0x16C, 4), 0x00040004u);
  EXPECT_EQ(pci.ConfigRead(key, 0x174, 4), 0x00040200u);
  EXPECT_EQ(pci.ConfigRead(key, 0x178, 4) >> 16, 0x5300u);
  EXPECT_EQ(pci.ConfigRead(key, 0x184, 4), 0xD8000000u) << "VF BAR 0 as firmware left it";

  // The module's enabling: the count, memory space, then VF enable.
  pci.ConfigWrite(key, 0x170, pci.ConfigRead(key, 0x170, 4) | 4, 4);
  pci.ConfigWrite(key, 0x168, 0x8, 4);
  pci.ConfigWrite(key, 0x168, 0x9, 4);
  auto* pf = machine.adapter<sim::Lan10g>(key);
  ASSERT_NE(pf, nullptr);
  ASSERT_NE(pf->mailbox, nullptr);
  EXPECT_EQ(pf->mailbox_responder, nullptr);  // software on the PF answers its VFs
  for (std::uint32_t n = 0; n < 4; ++n) {
    // 0x200 / 8 + 4n: device 4n, function 2.
    const std::uint32_t at = sim::Pci::Key(4, 4 * n, 2);
    auto* vf = machine.adapter<sim::Lan10gVf>(at);
    ASSERT_NE(vf, nullptr) << n;
    EXPECT_EQ(vf, pf->sriov_vf(n));
    EXPECT_EQ(vf->number(), n);
    EXPECT_EQ(vf->mailbox(), pf->mailbox.get());
    EXPECT_EQ(pci.ConfigRead(at, 0, 4), 0x53000000u | (pci.ConfigRead(key, 0, 4) & 0xFFFF));
    EXPECT_EQ(pci.ConfigRead(at, 0x10, 4), 0xD8000000u + 0x4000 * n);
    vf->registers.Write(0x0, 0x04000000, 4);
    EXPECT_EQ(pf->vf_resets(n), 1u);
  }
  EXPECT_EQ(pf->registers.Read(0x600, 4), 0xFu);
  EXPECT_EQ(machine.adapters().size(), 5u);

  // Scripted VF 3 answers the PF's message; the PF sees both indications.
  sim::MailboxVfResponder& played = pf->UseVfResponder();
  played.script = {.vfs = {3}, .answers = {{.kind = 0x10, .answer = sim::MailboxVfAnswer::kReply, .reply = {0x80000010, 42}}}};
  pf->registers.Write(0x4B0C, sim::mailbox::kPfOwns, 4);
  pf->registers.Write(0x130C0, 0x10, 4);
  pf->registers.Write(0x4B0C, sim::mailbox::kPfSend, 4);
  After(machine, 100);
  EXPECT_EQ(pf->registers.Read(0x710, 4), 0x80008u);
  EXPECT_EQ(pf->registers.Read(0x130C4, 4), 42u);
  ASSERT_EQ(played.taken().size(), 1u);

  pci.ConfigWrite(key, 0x168, 0x8, 4);
  EXPECT_EQ(machine.adapters().size(), 1u);
  EXPECT_EQ(pf->sriov_vf(0), nullptr);
  EXPECT_EQ(pci.Find(sim::Pci::Key(4, 0, 2)), nullptr);
}

TEST(Lan10gSriov, BadEntriesAreRefused) {
  const struct {
    std::string toml;
    const char* error;
  } kCases[] = {
      {std::string(kPf) + "sriov = {total_vfs = 64}\n", "adapter[0].sriov.total_vfs"},
      {std::string(kPf) + "sriov = {stride = 0}\n", "adapter[0].sriov.stride"},
      {std::string(kPf) + "sriov = {page_size = 3}\n", "is one of the supported sizes"},
      {std::string(kPf).replace(std::string(kPf).find("0x5208"), 6, "0x5107") + "sriov = {}\n",
       "key 'adapter[0].sriov': a dorran offers no virtual functions"},
      {std::string(kPf) + "sriov = {total_vfs = 4, scripted_vfs = [1, 4]}\n",
       "key 'adapter[0].sriov.scripted_vfs': names a VF past total_vfs"},
      {std::string(kPf) + "sriov = {scripted_vfs = [63]}\n", "adapter[0].sriov.scripted_vfs[0]"},
      {std::string(kPf) + "sriov = {vf_bar0 = 0xD8004000}\n", "adapter[0].sriov.vf_bar0': expected a non-zero multiple"},
      {kPf + Vf("vf = {pf = \"04:00.0\", number = 64}"), "adapter[1].vf.number"},
      {kPf + Vf("vf = {number = 1}"), "key 'adapter[1].vf': needs a pf and a number"},
      {std::string(kPf).replace(std::string(kPf).find("0x5208"), 6, "0x5600") + Vf("vf = {pf = \"04:00.0\", number = 1}"),
       "key 'adapter[1].vf.pf': names no lan10g velnik or tessal adapter"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(c.toml, "t.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(machine.adapters().empty());
  }
}

}  // namespace
