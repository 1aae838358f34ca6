// The one-time-programmable memory model: bits are only set, lock bits only
// go from 0 to 1, and a locked block takes no more writes.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/devices/otp/otp.h"

namespace {

TEST(OtpModel, ProgrammingOnlySetsBitsAndLocksAreForGood) {
  sim::Otp otp(256, 8);
  std::uint32_t value = 0;
  ASSERT_TRUE(otp.Write32(4, 0x0000000F));
  ASSERT_TRUE(otp.Write32(4, 0x000000F0));
  ASSERT_TRUE(otp.Read32(4, &value));
  EXPECT_EQ(value, 0x000000FFu) << "a write cannot clear a bit";
  EXPECT_FALSE(otp.Read32(2, &value)) << "units are 4-byte aligned";
  EXPECT_FALSE(otp.Read32(256, &value));

  std::uint8_t bit = 9;
  ASSERT_TRUE(otp.ReadLock(7, &bit));
  EXPECT_EQ(bit, 0);
  EXPECT_TRUE(otp.WriteLock(7, 1));
  EXPECT_FALSE(otp.WriteLock(0, 0)) << "a set lock bit stays set";
  ASSERT_TRUE(otp.ReadLock(0, &bit));
  EXPECT_EQ(bit, 1);
  EXPECT_FALSE(otp.Write32(4, 0xFF00)) << "the block holding bytes 0-7 is locked";
  EXPECT_TRUE(otp.Write32(8, 0xFF00)) << "the next block is not";
  EXPECT_FALSE(otp.ReadLock(256, &bit));

  otp.available = false;
  EXPECT_FALSE(otp.Read32(8, &value));
}

}  // namespace
