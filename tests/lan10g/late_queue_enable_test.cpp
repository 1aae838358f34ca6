// The sample orvik (machines/tengig.toml, bus 6) whose queues turn on
// 600 ms after software enables them, reset and sent frames at once through
// the generic API, on each road to its registers (the memory window; the
// configuration window, asked for or left as the one road when the window
// would map short) and in both access modes. Nothing waits for the queues
// at the reset, so a frame may go before the receive queue runs and be
// lost; what matters is that every answer is true: a transmit that waited
// answers success only for a frame the device sent, a frame posted while
// its queue waited goes once the queue runs, and once both queues run each
// frame comes back, its own and in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "hwl.h"
#include "hwl_bios.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kBus = 6;
constexpr std::uint32_t kOwnedWithNvm = 0xF0000000;
constexpr std::uint32_t kConfigurationWindow = 0x1;  // InitFlags: registers through configuration space
constexpr std::uint32_t kEnableUs = 600000;
constexpr std::uint32_t kQueuesOnMs = 2 * kEnableUs / 1000;
constexpr std::uint8_t kStation[6] = {0x02, 0x7A, 0x1C, 0x10, 0x06, 0x00};

struct Road {
  const char* name;
  bool map_to_user;
  std::uint32_t flags;
  bool short_mappings;  // the driver maps no more than 64 KB: the window cannot be had
  bool window;          // the register window is mapped
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

constexpr Road kRoads[] = {
    {"MemoryWindowMapToUser", true, kOwnedWithNvm, false, true},
    {"MemoryWindowDriver", false, kOwnedWithNvm, false, true},
    {"ConfigurationWindowMapToUser", true, kOwnedWithNvm | kConfigurationWindow, false, false},
    {"ConfigurationWindowDriver", false, kOwnedWithNvm | kConfigurationWindow, false, false},
    {"ShortMappingMapToUser", true, kOwnedWithNvm, true, false},
};

// A broadcast from the station's own address, told apart by its tag byte.
std::vector<std::uint8_t> Frame(std::uint8_t tag) {
  std::vector<std::uint8_t> frame(60, tag);
  std::memset(frame.data(), 0xFF, 6);
  std::memcpy(frame.data() + 6, kStation, sizeof(kStation));
  frame[12] = 0x08;
  frame[13] = 0x00;
  return frame;
}

class Lan10gLateQueueEnable : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    HwlResetMcfgCache();
    machine_.KeepRecords(false);
    const std::string path = test::TestDataPath("../machines/tengig.toml");
    std::ifstream file(path);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string orvik = "device_id = 0x5600\n";
    const std::size_t at = text.find(orvik);
    ASSERT_NE(at, std::string::npos) << "the orvik's entry";
    text.insert(at + orvik.size(), "queue_enable_us = " + std::to_string(kEnableUs) + "\n");
    if (GetParam().short_mappings) text += "\n[hwl_driver]\nmap_limit = 65536\n";
    ASSERT_EQ(machine_.LoadDescription(text, path), "");
    driver_.SetMode(GetParam().map_to_user);
    nic_ = machine_.adapter<sim::Lan10g>(sim::Pci::Key(kBus, 0, 0));
    ASSERT_NE(nic_, nullptr);
  }
  void TearDown() override { HwlResetMcfgCache(); }  // the window goes with this machine

  // The next frame received, or none.
  std::vector<std::uint8_t> Received(HwlAdapter* adapter) {
    std::vector<std::uint8_t> buffer(2048);
    auto length = static_cast<std::uint32_t>(buffer.size());
    std::uint32_t flags = 0;
    const HWL_STATUS status = HwlReceiveData(adapter, buffer.data(), &length, &flags);
    if (status != HWL_SUCCESS) {
      EXPECT_EQ(status, status::kResourceIsUnavailable);
      return {};
    }
    buffer.resize(length);
    return buffer;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  sim::Lan10g* nic_ = nullptr;
};

TEST_P(Lan10gLateQueueEnable, EveryAnswerIsTrueAndFramesComeBackInOrderOnceTheQueuesRun) {
  const Road& road = GetParam();
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(test::InitializeAdapterOnBus(kBus, road.flags, &adapter), HWL_SUCCESS);
  EXPECT_EQ(HwlGetRegisterSetAddress(adapter, nullptr) != 0, road.window);
  ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  ASSERT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(adapter, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter, 1), HWL_SUCCESS);

  // At once: success only when the frame went.
  const std::uint64_t sent = nic_->wire.frames_sent;
  std::vector<std::uint8_t> first = Frame(0);
  const HWL_STATUS answer = HwlTransmitDataAndWait(adapter, first.data(), 60, 0, nullptr);
  if (answer == HWL_SUCCESS) {
    EXPECT_EQ(nic_->wire.frames_sent, sent + 1) << "success for a frame the device sent";
  } else {
    EXPECT_EQ(answer, status::kTransmitPacketTimedOut);
    EXPECT_EQ(nic_->wire.frames_sent, sent) << "a time-out for a frame the device has not sent";
  }

  std::uint32_t waited = 0;
  while (!(HwlIsQueueEnabled(adapter, 0, 1) && HwlIsQueueEnabled(adapter, 0, 0)) && waited < kQueuesOnMs) {
    HwlDelayMilliseconds(1);
    ++waited;
  }
  ASSERT_LT(waited, kQueuesOnMs) << "both queues run";
  EXPECT_EQ(nic_->wire.frames_sent, sent + 1) << "the frame posted while its queue waited went once it ran";
  // Its echo is back if the receive queue ran by then; nothing else is.
  for (std::vector<std::uint8_t> back = Received(adapter); !back.empty(); back = Received(adapter)) {
    EXPECT_EQ(back, first);
  }

  for (std::uint8_t tag = 1; tag <= 3; ++tag) {
    SCOPED_TRACE(::testing::Message() << "frame " << int{tag});
    std::vector<std::uint8_t> frame = Frame(tag);
    EXPECT_EQ(HwlTransmitDataAndWait(adapter, frame.data(), 60, 0, nullptr), HWL_SUCCESS);
    EXPECT_EQ(Received(adapter), frame) << "its own echo, not an earlier frame's";
  }
  EXPECT_TRUE(Received(adapter).empty());
  EXPECT_EQ(nic_->wire.frames_sent, sent + 4);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Roads, Lan10gLateQueueEnable, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lan10g_test
