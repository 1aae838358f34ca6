// The gigabit virtual-function model and its kind: a described VF plugged
// into its PF's mailbox, its function-level reset seen on the PF's side,
// the scripted PF handing out the described address, and the entries the
// description refuses.
#include "sim/devices/lan1g/lan1g_vf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"

namespace {

constexpr char kGigabitPf[] = R"(
[[adapter]]
bus = 13
device = 0
function = 0
model = "lan1g"
device_id = 0x11C0
)";

std::string VfEntry(const std::string& vf, int bus = 14) {
  return "[[adapter]]\nbus = " + std::to_string(bus) +
         "\ndevice = 0\nfunction = 0\nmodel = \"lan1g_vf\"\ndevice_id = 0x1210\n" + vf + "\n";
}

// A description refused as a whole, with an error that names `error`.
struct Refused {
  std::string toml;
  const char* error;
};

void ExpectRefused(std::span<const Refused> cases) {
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.toml);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(c.toml, "t.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(machine.adapters().empty());
  }
}

TEST(Lan1gVfModel, DescribedVfTalksToItsPfThroughOneMailbox) {
  sim::Machine machine;
  ASSERT_EQ(
      machine.LoadDescription(std::string(kGigabitPf) +
                                  VfEntry("vf = {pf = \"0d:00.0\", number = 3, address = \"02:7a:1c:00:12:10\"}") +
                                  VfEntry("vf = {pf = {bus = 13, device = 0, function = 0}, number = 5}", 15),
                              "t.toml"),
      "");
  auto* pf = machine.adapter<sim::Lan1g>(sim::Pci::Key(13, 0, 0));
  auto* vf = machine.adapter<sim::Lan1gVf>(sim::Pci::Key(14, 0, 0));
  auto* other = machine.adapter<sim::Lan1gVf>(sim::Pci::Key(15, 0, 0));
  ASSERT_NE(pf, nullptr);
  ASSERT_NE(vf, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(pf->mailbox, nullptr);
  ASSERT_NE(pf->mailbox_responder, nullptr);
  EXPECT_EQ(vf->mailbox(), pf->mailbox.get());
  EXPECT_EQ(vf->number(), 3u);
  EXPECT_EQ(other->number(), 5u);
  EXPECT_EQ(machine.pci().ConfigRead(sim::Pci::Key(14, 0, 0), 0x0A, 2), 0x0200u);

  // The function-level reset shows in the PF's reset event register and
  // clears when the PF writes its bit.
  vf->registers.Write(0x0, 0x04000000, 4);
  EXPECT_EQ(vf->function_resets, 1u);
  EXPECT_EQ(vf->registers.Value(0x0) & 0x04000000, 0u) << "self-clearing";
  EXPECT_EQ(pf->registers.Read(0xC88, 4), 0x8u);
  pf->registers.Write(0xC88, 0x8, 4);
  EXPECT_EQ(pf->registers.Read(0xC88, 4), 0x0u);

  // The scripted PF answered the reset; asked, it gives the VF's address.
  machine.clock.AdvanceTo(machine.clock.Now() + 100 * sim::kMicrosecond);
  EXPECT_EQ(vf->registers.Read(0xC40, 4) & 0x80, 0x80u);
  vf->registers.Write(0x800, 0x1, 4);
  vf->registers.Write(0xC40, 0x1, 4);
  EXPECT_EQ(pf->registers.Read(0xC80, 4), 0x8u) << "VF 3 sent";
  machine.clock.AdvanceTo(machine.clock.Now() + sim::kMillisecond);
  EXPECT_EQ(vf->registers.Read(0x800, 4), 0x80000001u);
  EXPECT_EQ(vf->registers.Read(0x804, 4), 0x001C7A02u);
  EXPECT_EQ(vf->registers.Read(0x808, 4), 0x1012u);
  // The PF's logging switch covers the mailbox's message log.
  const std::size_t messages = pf->mailbox->log().size();
  EXPECT_EQ(messages, 2u) << "the request and the reply";
  pf->SetLogging(false);
  vf->registers.Write(0xC40, 0x1, 4);
  EXPECT_EQ(pf->mailbox->log().size(), messages);
  EXPECT_EQ(pf->mailbox->counters().vf_messages, 2u);

  // Status is the PF's link; a test may show another.
  EXPECT_EQ(vf->registers.Read(0x8, 4), 0x0u);
  pf->registers.Write(0x0, 0x40, 4);  // set link up, the fiber partner there
  EXPECT_EQ(vf->registers.Read(0x8, 4), 0x83u);
  vf->link = {.up = true, .speed = 100, .full_duplex = false};
  EXPECT_EQ(vf->registers.Read(0x8, 4), 0x42u);
  vf->link->up = false;
  EXPECT_EQ(vf->registers.Read(0x8, 4), 0x0u);
}

TEST(Lan1gVfModel, FaultyEntriesAreRefusedWhole) {
  const Refused kCases[] = {
      {kGigabitPf + VfEntry(""), "key 'adapter[1]': needs vf = {pf, number}"},
      {kGigabitPf + VfEntry("vf = {number = 1}"), "key 'adapter[1].vf': needs a pf and a number"},
      {kGigabitPf + VfEntry("vf = {pf = \"0d:00.0\"}"), "needs a pf and a number"},
      {kGigabitPf + VfEntry("vf = {pf = \"0d:00.0\", number = 16}"), "adapter[1].vf.number"},
      {kGigabitPf + VfEntry("vf = {pf = \"0d:00\", number = 1}"), "expected a function as \"bb:dd.f\""},
      {kGigabitPf + VfEntry("vf = {pf = \"0d:20.0\", number = 1}"), "expected a function as \"bb:dd.f\""},
      {kGigabitPf + VfEntry("vf = {pf = {bus = 13, slot = 0}, number = 1}"),
       "key 'adapter[1].vf.pf.slot': unknown key"},
      {kGigabitPf + VfEntry("vf = {pf = \"0d:00.0\", number = 1, address = \"02:00\"}"), "expected six bytes"},
      {kGigabitPf + VfEntry("vf = {pf = \"0d:00.0\", number = 1, colour = 1}"),
       "key 'adapter[1].vf.colour': unknown key"},
      {kGigabitPf + VfEntry("vf = {pf = \"0c:00.0\", number = 1}"),
       "names 0c:00.0, where the description places no adapter"},
      {std::string(kGigabitPf).replace(std::string(kGigabitPf).find("0x11C0"), 6, "0x1120") +
           VfEntry("vf = {pf = \"0d:00.0\", number = 1}"),
       "key 'adapter[1].vf.pf': names no lan1g adapter with virtual functions"},
      {kGigabitPf + VfEntry("vf = {pf = \"0e:00.0\", number = 1}"), "names no lan1g adapter with virtual functions"},
  };
  ExpectRefused(kCases);
}

// A PF described with `sriov`: its capability, the room BAR 1 holds for its
// VFs, and the VF models enabling makes and disabling takes away.
TEST(Lan1gSriov, DescribedPfMakesItsVfs) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(std::string(kGigabitPf) + "sriov = {total_vfs = 4, page_size = 2}\n", "t.toml"),
            "");
  const std::uint32_t key = sim::Pci::Key(13, 0, 0);
  sim::Pci& pci = machine.pci();
  EXPECT_EQ(pci.ConfigRead(key, 0x160, 4), 0x00010010u);
  EXPECT_EQ(pci.ConfigRead(key, 0x16C, 4), 0x00040004u);
  EXPECT_EQ(pci.ConfigRead(key, 0x180, 4), 2u);
  EXPECT_EQ(pci.ConfigRead(key, 0x178, 4) >> 16, 0x1210u);  // VF device ID
  const std::uint32_t space = pci.ConfigRead(key, 0x14, 4);
  ASSERT_NE(space, 0u);
  EXPECT_EQ(pci.Find(key)->bars[1]->size, 0x40000u);  // 3 x 4 x 16 KB, up to a power of two

  // The platform's enabling: the space into VF BAR 0, the MSI-X windows after it.
  pci.ConfigWrite(key, 0x184, space, 4);
  pci.ConfigWrite(key, 0x190, space + 2 * 0x4000, 4);
  pci.ConfigWrite(key, 0x14, 0, 4);
  pci.ConfigWrite(key, 0x170, 2, 4);
  pci.ConfigWrite(key, 0x168, 0x19, 4);
  sim::Lan1g* pf = machine.adapter<sim::Lan1g>(key);
  ASSERT_NE(pf, nullptr);
  for (std::uint32_t n = 0; n < 2; ++n) {
    sim::Lan1gVf* vf = machine.adapter<sim::Lan1gVf>(sim::Pci::Key(13, 16 + 2 * n, 0));
    ASSERT_NE(vf, nullptr) << n;
    EXPECT_EQ(vf, pf->sriov_vf(n));
    EXPECT_EQ(vf->mailbox(), pf->mailbox.get());
    EXPECT_EQ(vf->number(), n);
    vf->Count(sim::lan1g_vf::kPacketsReceived, 10 + n);
    EXPECT_EQ(machine.memory.Read(space + n * 0x4000 + sim::lan1g_vf::kPacketsReceived, 4), 10u + n);
    machine.memory.Write(space + 2 * 0x4000 + 2 * n * 0x4000, 0xABC0 + n, 4);  // its MSI-X table
    EXPECT_EQ(machine.memory.Read(space + 2 * 0x4000 + 2 * n * 0x4000, 4), 0xABC0u + n);
  }
  EXPECT_EQ(machine.adapters().size(), 3u);

  pci.ConfigWrite(key, 0x168, 0x18, 4);
  pci.ConfigWrite(key, 0x14, space, 4);
  EXPECT_EQ(machine.adapters().size(), 1u);
  EXPECT_EQ(pf->sriov_vf(0), nullptr);
  EXPECT_EQ(pci.Find(sim::Pci::Key(13, 16, 0)), nullptr);
}

TEST(Lan1gSriov, BadSettingsAreRefused) {
  const Refused kCases[] = {
      {std::string(kGigabitPf) + "sriov = {total_vfs = 0}\n", "adapter[0].sriov.total_vfs"},
      {std::string(kGigabitPf) + "sriov = {total_vfs = 16}\n", "adapter[0].sriov.total_vfs"},
      {std::string(kGigabitPf) + "sriov = {page_size = 3}\n", "is one of the supported sizes"},
      {std::string(kGigabitPf) + "sriov = {page_size = 4}\n", "is one of the supported sizes"},
      {std::string(kGigabitPf) + "sriov = {page_size = 0}\n", "adapter[0].sriov.page_size"},
      {std::string(kGigabitPf) + "sriov = {vfs = 2}\n", "key 'adapter[0].sriov.vfs': unknown key"},
      {std::string(kGigabitPf) + "sriov = 4\n", "adapter[0].sriov"},
      {std::string(kGigabitPf).replace(std::string(kGigabitPf).find("0x11C0"), 6, "0x1120") + "sriov = {}\n",
       "key 'adapter[0].sriov': only MAC types 26, 28 and 29 have virtual functions"},
      {std::string(kGigabitPf) + VfEntry("vf = {pf = \"0d:00.0\", number = 1}\nsriov = {}"),
       "key 'adapter[1].sriov': unknown key"},
  };
  ExpectRefused(kCases);
}

}  // namespace
