// How a synchronous device request ends: its wait on the clock, the count
// and error it reports, and the data it lands, with or without data.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "os/devices.h"
#include "os/types.h"
#include "sim/machine.h"
#include "sim/windows/device_io.h"

namespace {

using Completion = sim::DeviceAnswer::Completion;

struct SynchronousCase {
  const char* name;
  Completion completion;
  std::uint64_t latency_us;
  os::DWORD error;
  std::optional<os::DWORD> count;
  std::vector<std::uint8_t> data;
  bool succeeds;
  os::DWORD last_error;  // when it fails
  os::DWORD transferred;
  std::uint64_t waited_us;
};

TEST(DeviceRequests, SynchronousRequestsEndAsTheirAnswerSays) {
  const SynchronousCase cases[] = {
      {"at once", Completion::kAtOnce, 0, os::ERROR_SUCCESS, std::nullopt, {}, true, 0, 0, 0},
      {"a delay", Completion::kLater, 25, os::ERROR_SUCCESS, std::nullopt, {}, true, 0, 0, 25},
      {"a failure after a while, with a count",
       Completion::kLater,
       40,
       os::ERROR_GEN_FAILURE,
       7,
       {},
       false,
       os::ERROR_GEN_FAILURE,
       7,
       40},
      {"a count without data", Completion::kAtOnce, 0, os::ERROR_SUCCESS, 3, {}, true, 0, 3, 0},
      {"data that fits", Completion::kLater, 10, os::ERROR_SUCCESS, std::nullopt, {1, 2}, true, 0, 2, 10},
      {"more data than the buffer",
       Completion::kAtOnce,
       0,
       os::ERROR_SUCCESS,
       std::nullopt,
       {1, 2, 3, 4, 5},
       false,
       os::ERROR_MORE_DATA,
       4,
       0},
      {"never",
       Completion::kNever,
       0,
       os::ERROR_SUCCESS,
       std::nullopt,
       {},
       false,
       os::ERROR_SEM_TIMEOUT,
       0,
       60'000'000},
  };
  for (const SynchronousCase& c : cases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    sim::DeviceObject device;
    sim::DeviceAnswer answer;
    answer.completion = c.completion;
    answer.latency_us = c.latency_us;
    answer.error = c.error;
    answer.count = c.count;
    answer.data = c.data;
    std::uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    os::DWORD transferred = 0xDEAD;
    os::SetLastError(0);
    const std::uint64_t start = machine.clock.Now();
    const os::BOOL result = sim::IssueDeviceRequest(machine, reinterpret_cast<void*>(0x104), device, answer, buffer,
                                                    sizeof(buffer), &transferred, nullptr);
    EXPECT_EQ(result != os::FALSE, c.succeeds) << c.name;
    if (!c.succeeds) EXPECT_EQ(os::GetLastError(), c.last_error) << c.name;
    EXPECT_EQ(transferred, c.transferred) << c.name;
    EXPECT_EQ(machine.clock.Now() - start, c.waited_us * sim::kMicrosecond) << c.name;
    for (std::size_t i = 0; i < sizeof(buffer); ++i) {
      const std::uint8_t expected = i < c.data.size() ? c.data[i] : 0xEE;
      EXPECT_EQ(buffer[i], expected) << c.name << ", byte " << i;
    }
    EXPECT_TRUE(machine.io.pending.empty()) << c.name;
  }
}

// A handle is found again from the last look-up; once closed, it is not.
TEST(DeviceRequests, AClosedHandleIsNotFoundAgain) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  void* device = machine.handles.Add(std::make_unique<sim::DeviceObject>());
  void* other = machine.handles.Add(std::make_unique<sim::KernelObject>());
  EXPECT_EQ(sim::FindDeviceObject(machine.handles, other), nullptr) << "not a device";
  sim::DeviceObject* found = sim::FindDeviceObject(machine.handles, device);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(sim::FindDeviceObject(machine.handles, device), found);
  ASSERT_TRUE(machine.handles.Close(device));
  EXPECT_EQ(machine.handles.Find(device), nullptr);
  std::uint8_t buffer[4] = {};
  os::DWORD returned = 0;
  EXPECT_FALSE(os::DeviceIoControl(device, 0x3, buffer, sizeof(buffer), nullptr, 0, &returned, nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_NE(machine.handles.Find(other), nullptr);
  EXPECT_TRUE(machine.handles.Close(other));
}

}  // namespace
