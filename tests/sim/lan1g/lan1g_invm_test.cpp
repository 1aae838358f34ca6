// The gigabit controller model's integrated NVM: 64 read-only dwords at
// 0x12120 that no reset changes, absent (reading 0) unless fitted, and the
// description key that fits them from a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/otp/otp_controller.h"
#include "sim/machine.h"
#include "support/lan1g_device.h"

namespace {

using sim::Lan1g;

TEST(Lan1gInvm, ReadOnlyDwordsThatOutliveResets) {
  sim::Machine machine;
  Lan1g nic(machine.clock, sim::Lan1gPersonality::kGeneric);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kInvm, 4), 0u) << "none fitted";
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kInvm + 4 * 63, 4), 0u);

  auto& invm = nic.invm.emplace();
  for (std::uint32_t i = 0; i < sim::lan1g::kInvmDwords; ++i) invm[i] = 0x01000000 * i + 0x101;
  nic.registers.Write(sim::lan1g::kInvm + 8, 0xFFFFFFFF, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kInvm + 8, 4), 0x02000101u) << "software cannot program it";
  nic.registers.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kInvm, 4), 0x00000101u);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kInvm + 4 * 63, 4), 0x3F000101u);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kInvm + 4 * 64, 4), 0u) << "nothing after the 64";
}

// On the fennick personality the iNVM is an OTP: programmed only while
// the control register holds the unlock value, bits only set, a locked
// block refused; control reads busy after each programming, then ready.
TEST(Lan1gInvm, TheFennickIntegratedNvmIsAnOtp) {
  sim::Machine machine;
  Lan1g nic(machine.clock, sim::Lan1gPersonality::kFennick);
  sim::OtpController& otp = *nic.otp();
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpControl, 4), 0x1u) << "ready";
  nic.registers.Write(sim::lan1g::kInvm + 8, 0x0000FF00, 4);
  EXPECT_FALSE(nic.invm) << "locked: nothing programmed";
  EXPECT_EQ(otp.refused, 1u);

  nic.registers.Write(sim::lan1g::kOtpControl, sim::lan1g::kOtpUnlock, 4);
  EXPECT_TRUE(otp.unlocked());
  nic.registers.Write(sim::lan1g::kInvm + 8, 0x0000FF00, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpControl, 4), 0x4u) << "busy";
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpControl, 4), 0x1u);
  nic.registers.Write(sim::lan1g::kInvm + 8, 0x000000F0, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kInvm + 8, 4), 0x0000FFF0u) << "bits are only set";
  ASSERT_TRUE(nic.invm);
  EXPECT_EQ((*nic.invm)[2], 0x0000FFF0u);
  EXPECT_EQ((*nic.invm)[0], 0u) << "fitted empty";

  nic.registers.Write(sim::lan1g::kOtpLocks + 4, 1, 4);  // bytes 8-15
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpLocks + 4, 4), 1u);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpLocks, 4), 0u);
  nic.registers.Write(sim::lan1g::kInvm + 12, 0xFF, 4);
  EXPECT_EQ((*nic.invm)[3], 0u) << "the block is locked";
  nic.registers.Write(sim::lan1g::kInvm + 16, 0xFF, 4);
  EXPECT_EQ((*nic.invm)[4], 0xFFu);
  nic.registers.Write(sim::lan1g::kOtpLocks + 4, 0, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpLocks + 4, 4), 1u) << "for good";

  nic.registers.Write(sim::lan1g::kOtpControl, 0, 4);
  EXPECT_FALSE(otp.unlocked());
  nic.registers.Write(sim::lan1g::kControl, sim::lan1g::kDeviceReset, 4);
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kInvm + 8, 4), 0x0000FFF0u) << "resets leave it";
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpLocks + 4, 4), 1u);

  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpProtection, 4), 0u);
  otp.protection = true;
  EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpProtection, 4), 1u);

  // Faults: programming that changes nothing, a control that is never ready.
  nic.registers.Write(sim::lan1g::kOtpControl, sim::lan1g::kOtpUnlock, 4);
  otp.faults.writes_lost = true;
  nic.registers.Write(sim::lan1g::kInvm + 20, 0xFF, 4);
  EXPECT_EQ((*nic.invm)[5], 0u);
  otp.faults.never_ready = true;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nic.registers.Read(sim::lan1g::kOtpControl, 4), 0x4u);
  EXPECT_FALSE(Lan1g(machine.clock, sim::Lan1gPersonality::kPellam).otp()) << "other families have none";
}

TEST(Lan1gInvm, TheDescriptionFitsItFromAFile) {
  sim::Machine machine;
  lan1g_sim_test::WriteBytes(machine.files.cwd / "invm.bin", {0x01, 0x0A, 0x34, 0x12, 0x02, 0x00, 0x00, 0x00});
  const std::string entry =
      "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 0x11F0\ninvm = \"invm.bin\"\n";
  ASSERT_EQ(machine.LoadDescription(entry + "\n[[adapter]]\nbus = 4\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\n"
                                            "device_id = 0x11F1\n",
                                    (machine.files.cwd / "m.toml").string()),
            "");
  Lan1g* fitted = machine.adapter<Lan1g>(sim::Pci::Key(3, 0, 0));
  ASSERT_NE(fitted, nullptr);
  ASSERT_TRUE(fitted->invm.has_value());
  EXPECT_EQ(machine.memory.Read(0xF0000000 + sim::lan1g::kInvm, 4), 0x12340A01u) << "little-endian, through the window";
  EXPECT_EQ(machine.memory.Read(0xF0000000 + sim::lan1g::kInvm + 4, 4), 0x2u);
  EXPECT_EQ(machine.memory.Read(0xF0000000 + sim::lan1g::kInvm + 8, 4), 0u) << "after the file: no record";
  EXPECT_FALSE(machine.adapter<Lan1g>(sim::Pci::Key(4, 0, 0))->invm.has_value());

  const std::string plain = "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\ndevice_id = 1\n";
  const struct Case {
    std::string toml;
    const char* error;
  } kCases[] = {
      {plain + "invm = \"big.bin\"\n", "adapter[0].invm"},
      {plain + "invm = \"odd.bin\"\n", "holds part of a dword"},
      {plain + "invm = \"none.bin\"\n", "adapter[0].invm"},
      {plain + "invm = 1\n", "adapter[0].invm"},
      {plain + "personality = \"kelbin\"\ninvm = \"invm.bin\"\n", "the kelbin personality has no integrated NVM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.toml);
    sim::Machine refused;
    lan1g_sim_test::WriteBytes(refused.files.cwd / "invm.bin", {0, 0, 0, 0});
    lan1g_sim_test::WriteBytes(refused.files.cwd / "big.bin", std::vector<std::uint8_t>(4 * 64 + 4));
    lan1g_sim_test::WriteBytes(refused.files.cwd / "odd.bin", std::vector<std::uint8_t>(6));
    const std::string error = refused.LoadDescription(c.toml, (refused.files.cwd / "t.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(refused.adapters().empty());
  }
}

}  // namespace
