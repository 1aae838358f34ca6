// The sample 10-gigabit machine (machines/tengig.toml) with the heap
// refusing the open's transmit or receive queue records, through the
// generic API in both access modes. The open still answers success, but
// every call that needs the missing queues answers "Resource is
// unavailable": never success for work it did not do, nor "Adapter handle
// is invalid" on a handle that is valid. The other direction's queues
// still take their rings, and the release leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "hwl.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kOwnedWithNvm = 0xF0000000;
constexpr std::uint32_t kDorranBus = 3;

enum class Missing { kTransmit, kReceive };
struct Array {
  const char* name;
  Missing missing;
};
constexpr Array kArrays[] = {{"TransmitRecords", Missing::kTransmit}, {"ReceiveRecords", Missing::kReceive}};
void PrintTo(const Array& array, std::ostream* out) { *out << array.name; }

using Case = std::tuple<Array, test::AccessMode>;

class Lan10gQueueRecords : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::LoadSampleMachine(machine_, "tengig.toml"), "");
    machine_.allocations.keep_requests = true;
    driver_.SetMode(std::get<1>(GetParam()).map_to_user);
  }

  // The place, among the open's heap requests, of the array the case has
  // the heap refuse: found on a clean open by its size (records times
  // queues), which no other request of the open shares. The process's
  // first open takes a little more than the ones after it.
  int RequestOfArray() {
    HwlAdapter* adapter = nullptr;
    EXPECT_EQ(test::InitializeAdapterOnBus(kDorranBus, kOwnedWithNvm, &adapter), HWL_SUCCESS);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    machine_.allocations.requests.clear();
    adapter = nullptr;
    EXPECT_EQ(test::InitializeAdapterOnBus(kDorranBus, kOwnedWithNvm, &adapter), HWL_SUCCESS);
    if (adapter == nullptr) return 0;
    const Lan10gAdapterContext* context = Lan10gContext(adapter);
    const bool transmit = std::get<0>(GetParam()).missing == Missing::kTransmit;
    const std::size_t size = transmit ? sizeof(Lan10gTxQueue) * context->TxQueueCount
                                      : sizeof(Lan10gRxQueue) * context->RxQueueCount;
    EXPECT_NE(size, 0u);
    const std::vector<std::size_t> requests = machine_.allocations.requests;
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), size), 1) << "the array's size is its own";
    return static_cast<int>(std::find(requests.begin(), requests.end(), size) - requests.begin()) + 1;
  }

  void ExpectNothingLeft() {
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
    EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
    EXPECT_EQ(machine_.hwl_driver().live(), 0u);
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

TEST_P(Lan10gQueueRecords, CallsOnTheMissingQueuesAnswerResourceIsUnavailableAndTheReleaseLeavesNothing) {
  const bool transmit_missing = std::get<0>(GetParam()).missing == Missing::kTransmit;
  const int nth = RequestOfArray();
  ASSERT_GT(nth, 0);
  ExpectNothingLeft();

  machine_.allocations.fail_nth = nth;
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(test::InitializeAdapterOnBus(kDorranBus, kOwnedWithNvm, &adapter), HWL_SUCCESS)
      << "a missing array is no failure of the open";
  machine_.allocations.fail_nth = 0;
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(context->TxQueues == nullptr, transmit_missing) << "the heap refused the array the case names";
  ASSERT_EQ(context->RxQueues == nullptr, !transmit_missing);

  constexpr HWL_STATUS kUnavailable = status::kResourceIsUnavailable;
  EXPECT_EQ(HwlStartAdapter(adapter), kUnavailable);
  EXPECT_EQ(HwlStartAdapter(adapter), kUnavailable) << "a start that failed is tried again";

  std::vector<std::uint8_t> frame(60, 0x5A);
  std::memset(frame.data(), 0xFF, 6);
  std::uint32_t count = 0;
  std::vector<std::uint8_t> buffer(2048);
  auto length = static_cast<std::uint32_t>(buffer.size());
  std::uint32_t flags = 0;
  if (transmit_missing) {
    EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 0), kUnavailable);
    EXPECT_EQ(HwlSetTransmitUnit(adapter, 1), kUnavailable);
    EXPECT_EQ(HwlTransmitData(adapter, frame.data(), static_cast<std::uint32_t>(frame.size()), nullptr),
              kUnavailable);
    EXPECT_EQ(HwlTransmitDataOnQueue(adapter, 0, frame.data(), static_cast<std::uint32_t>(frame.size()), nullptr),
              kUnavailable);
    EXPECT_EQ(HwlGetTransmitResourceCount(adapter, &count), kUnavailable);
    // The receive queues are all there: queue 0 takes its ring and runs.
    EXPECT_EQ(HwlSetCurrentRxQueue(adapter, 0), HWL_SUCCESS);
    EXPECT_EQ(HwlSetReceiveUnit(adapter, 1), HWL_SUCCESS);
    EXPECT_EQ(HwlGetReceiveResourceCount(adapter, &count), HWL_SUCCESS);
    EXPECT_EQ(count, 0u);
  } else {
    EXPECT_EQ(HwlSetCurrentRxQueue(adapter, 0), kUnavailable);
    EXPECT_EQ(HwlSetReceiveUnit(adapter, 1), kUnavailable);
    EXPECT_EQ(HwlReceiveData(adapter, buffer.data(), &length, &flags), kUnavailable);
    EXPECT_EQ(HwlReceiveDataOnQueue(adapter, 0, buffer.data(), &length, &flags), kUnavailable);
    EXPECT_EQ(HwlGetReceiveResourceCount(adapter, &count), kUnavailable);
    EXPECT_EQ(HwlGetReceiveResourceCountOnQueue(adapter, 0, &count), kUnavailable);
    // The transmit queues are all there: queue 0 takes its ring and sends.
    EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 0), HWL_SUCCESS);
    EXPECT_EQ(HwlSetTransmitUnit(adapter, 1), HWL_SUCCESS);
    EXPECT_EQ(HwlTransmitData(adapter, frame.data(), static_cast<std::uint32_t>(frame.size()), nullptr),
              HWL_SUCCESS);
  }

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, Lan10gQueueRecords, ::testing::Combine(::testing::ValuesIn(kArrays), ::testing::ValuesIn(test::kAccessModes)),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
}  // namespace lan10g_test
