// The sample 10-gigabit machine (machines/tengig.toml) with adapters whose
// queues turn on some time after software enables them, through the
// generic API in both access modes. A call that turns a queue on (a start,
// a reset, a unit, a queue's selection) answers success only once the
// queue runs, so the first frame after it comes back; a queue that is not
// on within the module's wait (500 ms) makes the call answer "Failed to
// enable the queue". And on the sample orvik, whose queues take 600 ms,
// reached on each road to its registers (the memory window; the
// configuration window, asked for or left as the one road when the window
// would map short): a transmit that waited answers success only for a
// frame the device sent, a frame posted while its queue waited goes once
// the queue runs, and once both queues run each frame comes back, its own
// and in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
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

constexpr std::uint32_t kOwnedWithNvm = 0xF0000000;
constexpr std::uint32_t kConfigurationWindow = 0x1;  // InitFlags: registers through configuration space
constexpr std::uint8_t kSource[6] = {0x02, 0x7A, 0x1C, 0x10, 0x06, 0x00};

// The sample machine's description with `queue_enable_us = value` on the
// function 0 of `bus`, and `more` after it.
std::string Description(std::uint32_t bus, const std::string& value, const std::string& more = "") {
  const std::string path = test::TestDataPath("../machines/tengig.toml");
  std::ifstream file(path);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::size_t entry = text.find("\nbus = " + std::to_string(bus) + "\n");
  const std::size_t line = text.find("device_id = ", entry);
  const std::size_t end = text.find('\n', line);
  if (entry == std::string::npos || line == std::string::npos || end == std::string::npos) return "";
  text.insert(end + 1, "queue_enable_us = " + value + "\n");
  return text + more;
}

// A broadcast, told apart by its tag byte.
std::vector<std::uint8_t> Frame(std::uint8_t tag) {
  std::vector<std::uint8_t> frame(60, tag);
  std::memset(frame.data(), 0xFF, 6);
  std::memcpy(frame.data() + 6, kSource, sizeof(kSource));
  frame[12] = 0x08;
  frame[13] = 0x00;
  return frame;
}

// The next frame on receive queue `queue`, or none.
std::vector<std::uint8_t> Received(HwlAdapter* adapter, std::uint32_t queue) {
  std::vector<std::uint8_t> buffer(2048);
  auto length = static_cast<std::uint32_t>(buffer.size());
  std::uint32_t flags = 0;
  const HWL_STATUS status = HwlReceiveDataOnQueue(adapter, queue, buffer.data(), &length, &flags);
  if (status != HWL_SUCCESS) {
    EXPECT_EQ(status, status::kResourceIsUnavailable);
    return {};
  }
  buffer.resize(length);
  return buffer;
}

// ---- every call that turns a queue on ---------------------------------------------------

struct Port {
  const char* name;
  std::uint32_t bus;
};
constexpr Port kPorts[] = {{"Dorran", 3}, {"Velnik", 4}, {"VelnikWithBypass", 12}};
void PrintTo(const Port& port, std::ostream* out) { *out << port.name; }

enum class Enable { kInTime, kTooLate, kNever };
struct Delay {
  const char* name;
  const char* value;  // of queue_enable_us
  Enable enable;
};
constexpr Delay kDelays[] = {
    {"After500us", "500", Enable::kInTime},
    {"After20ms", "20000", Enable::kInTime},
    {"After600ms", "600000", Enable::kTooLate},
    {"Never", "\"never\"", Enable::kNever},
};
void PrintTo(const Delay& delay, std::ostream* out) { *out << delay.name; }

// A call and the queues it leaves running when it answers success (-1: none).
struct Call {
  const char* name;
  HWL_STATUS (*run)(HwlAdapter*);
  int transmit_queue;
  int receive_queue;
};
const Call kStart{"start", [](HwlAdapter* a) { return HwlStartAdapter(a); }, -1, 0};
const Call kReset{"reset", [](HwlAdapter* a) { return HwlResetAdapter(a); }, 0, 0};
const Call kStop{"stop", [](HwlAdapter* a) { return HwlStopAdapter(a); }, -1, -1};
const Call kTransmitUnit{"transmit unit", [](HwlAdapter* a) { return HwlSetTransmitUnit(a, 1); }, 0, -1};
const Call kReceiveUnit{"receive unit", [](HwlAdapter* a) { return HwlSetReceiveUnit(a, 1); }, -1, 0};
const Call kSelectTransmit1{"transmit queue 1", [](HwlAdapter* a) { return HwlSetCurrentTxQueue(a, 1); }, 1, -1};
const Call kSelectReceive2{"receive queue 2", [](HwlAdapter* a) { return HwlSetCurrentRxQueue(a, 2); }, -1, 2};
const Call kMoveReceive2To3{
    "receive queue 2's buffers to queue 3", [](HwlAdapter* a) { return HwlAllocateReceiveResourcesPerQueue(a, 3, 2); },
    -1, 3};
const Call kAdvancedReceive{"advanced receive descriptors", [](HwlAdapter* a) { return HwlSetRxDescriptorType(a, 1); },
                            -1, 0};

// Calls in a row, then a frame sent on the current transmit queue; the
// echo lands on receive queue 0.
struct Step {
  const char* name;
  std::vector<Call> calls;
};

using Case = std::tuple<Port, Delay, test::AccessMode>;

class Lan10gQueueEnableWait : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    machine_.KeepRecords(false);
    const auto& [port, delay, mode] = GetParam();
    const std::string text = Description(port.bus, delay.value);
    ASSERT_NE(text, "") << "the function's entry";
    ASSERT_EQ(machine_.LoadDescription(text, test::TestDataPath("../machines/tengig.toml")), "");
    driver_.SetMode(mode.map_to_user);
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

TEST_P(Lan10gQueueEnableWait, ACallAnswersSuccessOnlyOnceItsQueuesRunAndTheFirstFrameAfterItComesBack) {
  const auto& [port, delay, mode] = GetParam();
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(test::InitializeAdapterOnBus(port.bus, kOwnedWithNvm, &adapter), HWL_SUCCESS);
  const Step steps[] = {
      {"first start", {kStart, kTransmitUnit, kReceiveUnit}},
      {"start again", {kStart, kTransmitUnit, kReceiveUnit}},  // after a start that failed, it tries again
      {"reset", {kReset, kTransmitUnit, kReceiveUnit}},
      {"stop and start", {kStop, kStart, kTransmitUnit, kReceiveUnit}},
      {"queue selection", {kSelectTransmit1, kSelectReceive2, kMoveReceive2To3}},
      {"receive rings set up again", {kAdvancedReceive}},
  };
  std::uint8_t tag = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    bool all_succeeded = true;
    for (const Call& call : step.calls) {
      SCOPED_TRACE(call.name);
      const bool enables = call.transmit_queue >= 0 || call.receive_queue >= 0;
      const HWL_STATUS answer = call.run(adapter);
      if (!enables || delay.enable == Enable::kInTime) {
        EXPECT_EQ(answer, HWL_SUCCESS);
      } else if (delay.enable == Enable::kNever) {
        EXPECT_EQ(answer, status::kFailedToEnableTheQueue);
      } else if (&step == &steps[0] && &call == &step.calls[0]) {
        EXPECT_EQ(answer, status::kFailedToEnableTheQueue) << "no queue is on 500 ms after its first enable";
      } else if (answer != HWL_SUCCESS) {
        EXPECT_EQ(answer, status::kFailedToEnableTheQueue);
      }
      if (answer != HWL_SUCCESS) {
        all_succeeded = false;
        continue;
      }
      if (call.transmit_queue >= 0) {
        EXPECT_TRUE(HwlIsQueueEnabled(adapter, static_cast<std::uint32_t>(call.transmit_queue), 1));
      }
      if (call.receive_queue >= 0) {
        EXPECT_TRUE(HwlIsQueueEnabled(adapter, static_cast<std::uint32_t>(call.receive_queue), 0));
      }
    }
    if (!all_succeeded) continue;
    std::vector<std::uint8_t> frame = Frame(++tag);
    EXPECT_EQ(HwlTransmitDataAndWait(adapter, frame.data(), 60, 0, nullptr), HWL_SUCCESS);
    EXPECT_EQ(Received(adapter, 0), frame) << "the first frame after the calls";
    EXPECT_TRUE(Received(adapter, 0).empty());
  }
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, Lan10gQueueEnableWait,
    ::testing::Combine(::testing::ValuesIn(kPorts), ::testing::ValuesIn(kDelays),
                       ::testing::ValuesIn(test::kAccessModes)),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
                         std::get<2>(info.param).name;
      for (char& c : name) {
        if (c == ' ' || c == '-') c = '_';
      }
      return name;
    });

// ---- the orvik on each road to its registers ----------------------------------------------

constexpr std::uint32_t kOrvikBus = 6;
constexpr std::uint32_t kOrvikEnableMs = 600;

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

class Lan10gLateQueueEnable : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    HwlResetMcfgCache();
    machine_.KeepRecords(false);
    const std::string text = Description(kOrvikBus, std::to_string(kOrvikEnableMs * 1000),
                                          GetParam().short_mappings ? "\n[hwl_driver]\nmap_limit = 65536\n" : "");
    ASSERT_NE(text, "") << "the orvik's entry";
    ASSERT_EQ(machine_.LoadDescription(text, test::TestDataPath("../machines/tengig.toml")), "");
    driver_.SetMode(GetParam().map_to_user);
    nic_ = machine_.adapter<sim::Lan10g>(sim::Pci::Key(kOrvikBus, 0, 0));
    ASSERT_NE(nic_, nullptr);
  }
  void TearDown() override { HwlResetMcfgCache(); }  // the window goes with this machine

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  sim::Lan10g* nic_ = nullptr;
};

TEST_P(Lan10gLateQueueEnable, EveryAnswerIsTrueAndFramesComeBackInOrderOnceTheQueuesRun) {
  const Road& road = GetParam();
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(test::InitializeAdapterOnBus(kOrvikBus, road.flags, &adapter), HWL_SUCCESS);
  EXPECT_EQ(HwlGetRegisterSetAddress(adapter, nullptr) != 0, road.window);
  // Neither waits long enough for a queue enabled then.
  EXPECT_EQ(HwlStartAdapter(adapter), status::kFailedToEnableTheQueue);
  EXPECT_EQ(HwlResetAdapter(adapter), status::kFailedToEnableTheQueue);
  // A unit finds its queue on by now, or answers that it is not.
  for (const std::uint8_t transmit : {1, 0}) {
    SCOPED_TRACE(transmit != 0 ? "transmit unit" : "receive unit");
    const HWL_STATUS answer = transmit != 0 ? HwlSetTransmitUnit(adapter, 1) : HwlSetReceiveUnit(adapter, 1);
    if (answer == HWL_SUCCESS) {
      EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, transmit));
    } else {
      EXPECT_EQ(answer, status::kFailedToEnableTheQueue);
    }
  }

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
  while (!(HwlIsQueueEnabled(adapter, 0, 1) && HwlIsQueueEnabled(adapter, 0, 0)) && waited < 2 * kOrvikEnableMs) {
    HwlDelayMilliseconds(1);
    ++waited;
  }
  ASSERT_LT(waited, 2 * kOrvikEnableMs) << "both queues run";
  EXPECT_EQ(nic_->wire.frames_sent, sent + 1) << "the frame posted while its queue waited went once it ran";
  // Its echo is back if the receive queue ran by then; nothing else is.
  for (std::vector<std::uint8_t> back = Received(adapter, 0); !back.empty(); back = Received(adapter, 0)) {
    EXPECT_EQ(back, first);
  }

  for (std::uint8_t tag = 1; tag <= 3; ++tag) {
    SCOPED_TRACE(::testing::Message() << "frame " << int{tag});
    std::vector<std::uint8_t> frame = Frame(tag);
    EXPECT_EQ(HwlTransmitDataAndWait(adapter, frame.data(), 60, 0, nullptr), HWL_SUCCESS);
    EXPECT_EQ(Received(adapter, 0), frame) << "its own echo, not an earlier frame's";
  }
  EXPECT_TRUE(Received(adapter, 0).empty());
  EXPECT_EQ(nic_->wire.frames_sent, sent + 4);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Roads, Lan10gLateQueueEnable, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lan10g_test
