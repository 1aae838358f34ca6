// What the sample-machine suites of the modules share: the machine loaded
// from its file, a link reset into a loopback mode and a frame sent and taken
// back whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "hwl.h"
#include "sim/devices/blocks/wire/wire.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace test {

// A suite on the sample machine `file` (machines/), in use for each test,
// whose driver connection finds nothing left at its end.
class SampleMachineSuite : public ::testing::Test {
 protected:
  explicit SampleMachineSuite(const char* file) : file_(file) {}
  void SetUp() override { ASSERT_EQ(LoadSampleMachine(machine_, file_), ""); }

  const char* file_;
  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  HwlDriverConnection driver_{machine_, true};
};

// A link reset into `mode`, keeping the adapter's other settings; `last`,
// when given, replaces the record's module-defined last byte.
inline HWL_STATUS ResetLinkInto(HwlAdapter* adapter, std::uint32_t mode, HwlLinkState* state,
                                std::optional<std::uint8_t> last = std::nullopt) {
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  EXPECT_EQ(HwlGetLinkSettings(adapter, &settings), HWL_SUCCESS);
  settings.LoopbackMode = mode;
  if (last) settings.Last = *last;
  state->Size = sizeof(*state);
  return HwlResetLink(adapter, &settings, state);
}

// A frame of `length` counting up from `seed` out, and the same bytes back
// in, flagged as the packet's end where the module `marks_end`.
inline void ExpectFrameBack(HwlAdapter* adapter, std::uint32_t length, std::uint8_t seed, bool marks_end = true) {
  std::vector<std::uint8_t> frame(length);
  std::iota(frame.begin(), frame.end(), seed);
  ASSERT_EQ(HwlTransmitDataAndWait(adapter, frame.data(), length, 0, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(length + 64);
  auto got = static_cast<std::uint32_t>(back.size());
  std::uint32_t end = 0;
  ASSERT_EQ(HwlReceiveData(adapter, back.data(), &got, &end), HWL_SUCCESS);
  if (marks_end) EXPECT_EQ(end, 1u) << "end of packet";
  ASSERT_EQ(got, length);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), back.begin()));
}

// A minimum frame to the echo peer at the far end of the cable and back.
inline void ExpectEchoFromThePeer(HwlAdapter* adapter, const sim::Wire& wire) {
  SCOPED_TRACE("the echo peer");
  ExpectFrameBack(adapter, 60, 1);
  ASSERT_FALSE(wire.sent.empty());
  EXPECT_EQ(wire.sent.back().route, sim::WireRoute::kEcho);
}

// A link reset into MAC loopback, which may report the link down, and a
// largest frame looped inside the controller; `state` is the reset's.
inline void ExpectMacLoopback(HwlAdapter* adapter, const sim::Wire& wire, HwlLinkState* state,
                              std::optional<std::uint8_t> last = std::nullopt) {
  SCOPED_TRACE("MAC loopback");
  const HWL_STATUS reset = ResetLinkInto(adapter, 1, state, last);
  EXPECT_TRUE(reset == HWL_SUCCESS || reset == HWL_ADAPTER_HAS_NO_LINK) << std::hex << reset;
  ExpectFrameBack(adapter, 1514, 2);
  ASSERT_FALSE(wire.sent.empty());
  EXPECT_EQ(wire.sent.back().route, sim::WireRoute::kMacLoopback);
}

// The flash part's identifier and the size of the window it is mapped in.
inline void ExpectFlash(HwlAdapter* adapter, std::uint16_t id, std::uint32_t size) {
  std::uint16_t flash_id = 0;
  ASSERT_EQ(HwlGetFlashId(adapter, &flash_id), HWL_SUCCESS);
  EXPECT_EQ(flash_id, id);
  std::uint32_t flash_size = 0;
  ASSERT_EQ(HwlGetFlashSize(adapter, &flash_size), HWL_SUCCESS);
  EXPECT_EQ(flash_size, size);
}

}  // namespace test
