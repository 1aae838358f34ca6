// A device's plain memory: little-endian at every width, and nothing past its end.
#include "sim/devices/blocks/plain_window.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PlainWindow, KeepsBytesLittleEndianAtEveryWidth) {
  sim::PlainWindow window(16);
  sim::DeviceAccess access = window.Access();
  access.write(4, 0x1122334455667788ull, 8);
  EXPECT_EQ(access.read(4, 8), 0x1122334455667788ull);
  EXPECT_EQ(access.read(4, 4), 0x55667788u);
  EXPECT_EQ(access.read(8, 2), 0x3344u);
  EXPECT_EQ(access.read(11, 1), 0x11u);
  access.write(5, 0xAB, 1);
  EXPECT_EQ(access.read(4, 4), 0x5566AB88u);
  EXPECT_EQ(window.bytes()[5], 0xAB);
  EXPECT_EQ(access.read(0, 4), 0u) << "out of reset every byte is 0";
}

TEST(PlainWindow, ReadsZeroAndTakesNothingPastItsEnd) {
  sim::PlainWindow window(8);
  window.Write(6, 0xFFFFFFFF, 4);  // two bytes inside, two past the end
  EXPECT_EQ(window.Read(4, 4), 0xFFFF0000u);
  EXPECT_EQ(window.Read(6, 4), 0x0000FFFFu);
  EXPECT_EQ(window.Read(100, 8), 0u);
  EXPECT_EQ(window.bytes().size(), 8u);
}

}  // namespace
