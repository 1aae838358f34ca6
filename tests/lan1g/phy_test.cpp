// The MAC-to-PHY interconnect path: register number and read enable in the
// control/status register, the PHY lock around unlocked forms.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_phy_generic.h"

namespace lan1g_test {
namespace {

std::vector<std::string> gLock;  // acquire and release calls, in order
std::int32_t gAcquireStatus = 0;

std::int32_t Acquire(lan1g_hw*) {
  gLock.push_back("acquire");
  return gAcquireStatus;
}
void Release(lan1g_hw*) { gLock.push_back("release"); }

// The interconnect's side: 32 registers; a write with the read enable puts
// the addressed one in the data bits, a write without it stores the data.
class Lan1gPvln : public Lan1gAdapterTest {
 protected:
  Lan1gPvln() {
    gLock.clear();
    gAcquireStatus = 0;
    hw_.mac.type = lan1g_baltreelan;
    hw_.phy.ops.acquire = Acquire;
    hw_.phy.ops.release = Release;
    interconnect_.fill(0);
    registers_.OnWrite(LAN1G_PVLN_CTRL_STA, [this](sim::RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
      const std::uint32_t reg = (written >> 16) & 0x1F;
      if (written & 0x00200000) {
        file.Set(offset, (written & 0x001F0000) | interconnect_[reg]);
      } else {
        interconnect_[reg] = static_cast<std::uint16_t>(written);
      }
    });
  }
  std::array<std::uint16_t, 32> interconnect_{};
};

TEST_F(Lan1gPvln, ReadAndWriteUnderThePhyLock) {
  interconnect_[9] = 0xBEEF;
  std::uint16_t value = 0;
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_read_pvln_reg(&hw_, 9, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0xBEEF);
  EXPECT_GE(machine_.clock.Now() - before, 2 * sim::kMicrosecond);
  EXPECT_EQ(gLock, (std::vector<std::string>{"acquire", "release"}));
  // Address and enable, the flush, then the answer.
  ASSERT_EQ(registers_.log.size(), 3u);
  EXPECT_EQ(registers_.log[0].value, 0x00290000u);
  EXPECT_EQ(registers_.log[1].offset, LAN1G_STATUS);
  EXPECT_EQ(registers_.log[2].offset, LAN1G_PVLN_CTRL_STA);

  registers_.log.clear();
  ASSERT_EQ(lan1g_write_pvln_reg(&hw_, 4, 0xFFFF), LAN1G_SUCCESS);
  EXPECT_EQ(interconnect_[4], 0xFFFF);
  EXPECT_EQ(Accessed(true), (std::vector<std::uint32_t>{LAN1G_PVLN_CTRL_STA}));
  EXPECT_EQ(registers_.log[0].value, 0x0004FFFFu);

  // The register number keeps its five bits; the wrappers take the same path.
  registers_.log.clear();
  ASSERT_EQ(lan1g_write_pvln_reg_api(&hw_, 0x27, 0x0002), LAN1G_SUCCESS);
  EXPECT_EQ(registers_.log[0].value, 0x00070002u);
  ASSERT_EQ(lan1g_read_pvln_reg_api(&hw_, 7, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x0002);
}

TEST_F(Lan1gPvln, LockedFormsLeaveTheLockAlone) {
  interconnect_[3] = 0x1000;
  std::uint16_t value = 0;
  ASSERT_EQ(lan1g_read_pvln_reg_locked(&hw_, 3, &value), LAN1G_SUCCESS);
  ASSERT_EQ(lan1g_write_pvln_reg_locked(&hw_, 3, 0), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x1000);
  EXPECT_EQ(interconnect_[3], 0);
  EXPECT_TRUE(gLock.empty());
}

TEST_F(Lan1gPvln, NoLockSlotOrAFailingLockTouchesNothing) {
  std::uint16_t value = 0x5555;
  hw_.phy.ops.acquire = nullptr;
  EXPECT_EQ(lan1g_read_pvln_reg(&hw_, 9, &value), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_write_pvln_reg(&hw_, 9, 1), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x5555);

  hw_.phy.ops.acquire = Acquire;
  gAcquireStatus = -13;
  EXPECT_EQ(lan1g_read_pvln_reg(&hw_, 9, &value), -13);
  EXPECT_EQ(lan1g_write_pvln_reg(&hw_, 9, 1), -13);
  EXPECT_EQ(gLock, (std::vector<std::string>{"acquire", "acquire"}));
  EXPECT_TRUE(registers_.log.empty());
}

}  // namespace
}  // namespace lan1g_test
