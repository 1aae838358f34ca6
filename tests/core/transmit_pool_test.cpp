// The adapter's transmit buffer pool: allocation with partial and failed
// outcomes, round-robin taking by queue, references and releases by the
// owning queue only, reset, the free count and the resource-count default.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "hwl_txpool.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

std::uint32_t gFreeDescriptors = 0;
HWL_STATUS gDescriptorAnswer = 0;
HWL_STATUS FreeDescriptors(HwlAdapter*, std::uint32_t, std::uint32_t* count) {
  *count = gFreeDescriptors;
  return gDescriptorAnswer;
}

class TransmitPool : public ::testing::Test {
 protected:
  TransmitPool() {
    gFreeDescriptors = 0;
    gDescriptorAnswer = 0;
    module_.operations.GetTransmitDescriptorCountOnQueue = FreeDescriptors;
    module_.operations.GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount;
    location_ = test::AddTestAdapter(machine_, test::kAdapterAt4_0_0);
    EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter_, 0), HWL_SUCCESS);
  }
  void TearDown() override {
    // The module's transmit-resource release; the adapter's release does not free the pool.
    EXPECT_EQ(_HwlFreeTransmitBuffers(adapter_), HWL_SUCCESS);
    EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    HwlResetTraceState();
  }  // the driver connection checks that no buffer is left

  HwlTransmitBufferPool& Pool() { return adapter_->TransmitBufferPool; }
  HwlTransmitBuffer& Record(std::uint32_t index) { return Pool().Records[index]; }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  test::TestModule module_{0};
  HWL_DEVICE_LOCATION location_{};
  HwlAdapter* adapter_ = nullptr;
};

TEST_F(TransmitPool, AllocationKeepsEightOrMoreBuffersAndGivesUpBelow) {
  const struct Case {
    const char* name;
    int fail_nth;  // 0: memory does not run out
    HWL_STATUS status;
    std::uint32_t count;
  } kCases[] = {
      {"all 64", 0, 0, 64},
      {"out after 10", 11, status::kResourceAllocationSucceededButAllocatedLessThanRequested, 10},
      {"out after 8", 9, status::kResourceAllocationSucceededButAllocatedLessThanRequested, 8},
      {"out after 7", 8, status::kResourceAllocationFailed, 0},
      {"none at all", 1, status::kResourceAllocationFailed, 0},
  };
  for (const Case& c : kCases) {
    machine_.dma.fail_nth = c.fail_nth;
    EXPECT_EQ(_HwlAllocateTransmitBuffers(adapter_, 64, 2048, 16), c.status) << c.name;
    EXPECT_EQ(Pool().Count, c.count) << c.name;
    EXPECT_EQ(Pool().BufferSize, 2048u) << c.name;
    EXPECT_EQ(Pool().Next, 0u) << c.name;
    EXPECT_EQ(machine_.dma.live(), c.count) << c.name << ": nothing kept beyond the count";
    EXPECT_EQ(c.count == 0, Pool().Records == nullptr) << c.name;
    std::set<std::uint64_t> physical;
    for (std::uint32_t i = 0; i < c.count; ++i) {
      EXPECT_NE(Record(i).VirtualAddress, 0u) << c.name;
      EXPECT_EQ(Record(i).ReferenceCount, 0u) << c.name;
      physical.insert(Record(i).PhysicalAddress);
    }
    EXPECT_EQ(physical.size(), c.count) << c.name;
    EXPECT_EQ(_HwlFreeTransmitBuffers(adapter_), HWL_SUCCESS);
    EXPECT_EQ(machine_.dma.live(), 0u) << c.name;
    EXPECT_EQ(Pool().Records, nullptr);
    EXPECT_EQ(Pool().Count, 0u);
    EXPECT_EQ(Pool().BufferSize, 2048u) << "the size stays";
  }

  // The burst-transmit block goes with the pool.
  Pool().BlastBlock = HwlAllocateMemory(64, __FILE__, __LINE__);
  EXPECT_EQ(_HwlFreeTransmitBuffers(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Pool().BlastBlock, nullptr);
}

TEST_F(TransmitPool, ASecondAllocationWithMoreBuffersGrowsTheRecordArray) {
  ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, 8, 256, 0), HWL_SUCCESS);
  // A caller that did not free first keeps its own buffers to give back.
  std::vector<HWL_DEVICE_ADDRESS> earlier;
  for (std::uint32_t i = 0; i < 8; ++i) earlier.push_back(Record(i).VirtualAddress);

  ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, 40, 256, 0), HWL_SUCCESS);
  EXPECT_EQ(Pool().Count, 40u);
  for (std::uint32_t i = 0; i < 40; ++i) {
    EXPECT_NE(HwlGetTransmitBufferRecord(adapter_, i), nullptr);
    EXPECT_NE(Record(i).VirtualAddress, 0u);
  }
  for (const HWL_DEVICE_ADDRESS buffer : earlier) HwlFreeDeviceDmaMemory(adapter_, buffer, __FILE__, __LINE__);

  // A smaller count reuses the array.
  ASSERT_EQ(_HwlFreeTransmitBuffers(adapter_), HWL_SUCCESS);
  machine_.dma.fail_nth = 11;
  ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, 64, 256, 0),
            status::kResourceAllocationSucceededButAllocatedLessThanRequested);
  const HwlTransmitBuffer* records = Pool().Records;
  std::vector<HWL_DEVICE_ADDRESS> partial;
  for (std::uint32_t i = 0; i < 10; ++i) partial.push_back(Record(i).VirtualAddress);
  ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, 64, 256, 0), HWL_SUCCESS);
  EXPECT_EQ(Pool().Records, records);
  EXPECT_EQ(Pool().Count, 64u);
  for (const HWL_DEVICE_ADDRESS buffer : partial) HwlFreeDeviceDmaMemory(adapter_, buffer, __FILE__, __LINE__);
}

TEST_F(TransmitPool, BuffersAreTakenRoundRobinFromTheNextIndex) {
  ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, 4, 256, 0), HWL_SUCCESS);
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), 0);
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 2), 1);
  EXPECT_EQ(Pool().Next, 2u);
  EXPECT_EQ(Record(0).Owner, 1u);
  EXPECT_EQ(Record(1).Owner, 3u);

  std::int32_t index = 0;
  ASSERT_EQ(_HwlReleaseTransmitBuffer(adapter_, &index, 0), HWL_SUCCESS);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), 2) << "the search starts at the next index";
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), 3);
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), 0) << "only a wrapping search reaches buffer 0";
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), -1);
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), 0u);

  // A search from 1 that finds buffer 3 moves the next index to 2 only.
  ASSERT_EQ(_HwlResetTransmitBuffers(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Pool().Next, 0u);
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), 4u);
  EXPECT_EQ(Record(2).Owner, 0u);
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), 0);
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), 1);
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), 2);
  Pool().Next = 1;
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), 3);
  EXPECT_EQ(Pool().Next, 2u);

  ASSERT_EQ(_HwlFreeTransmitBuffers(adapter_), HWL_SUCCESS);
  EXPECT_EQ(_HwlGetNextTransmitBuffer(adapter_, 0), -1) << "an empty pool";
  EXPECT_EQ(_HwlResetTransmitBuffers(adapter_), status::kAdapterStartRequiredForThisOperation);
}

TEST_F(TransmitPool, OnlyTheOwningQueueReferencesAndReleasesAndTheBufferIsFreeAfterTheLastRelease) {
  ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, 8, 256, 0), HWL_SUCCESS);
  const std::int32_t taken = _HwlGetNextTransmitBuffer(adapter_, 1);
  ASSERT_EQ(taken, 0);
  EXPECT_EQ(_HwlReferenceTransmitBuffer(adapter_, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(_HwlReferenceTransmitBuffer(adapter_, 0, 2), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlReferenceTransmitBuffer(adapter_, 8, 1), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlReferenceTransmitBuffer(adapter_, 1, 0), HWL_INVALID_PARAMETER) << "a free buffer has no owner";
  EXPECT_EQ(Record(0).ReferenceCount, 2u);

  std::int32_t index = 0;
  EXPECT_EQ(_HwlReleaseTransmitBuffer(adapter_, &index, 2), HWL_INVALID_PARAMETER);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Record(0).ReferenceCount, 2u);
  index = 8;
  EXPECT_EQ(_HwlReleaseTransmitBuffer(adapter_, &index, 1), HWL_INVALID_PARAMETER);

  // The first release leaves the queue owning the buffer, so its last
  // reference can still be given back.
  index = 0;
  EXPECT_EQ(_HwlReleaseTransmitBuffer(adapter_, &index, 1), HWL_SUCCESS);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(Record(0).ReferenceCount, 1u);
  EXPECT_EQ(Record(0).Owner, 2u);
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), 7u);
  index = 0;
  EXPECT_EQ(_HwlReleaseTransmitBuffer(adapter_, &index, 1), HWL_SUCCESS);
  EXPECT_EQ(Record(0).ReferenceCount, 0u);
  EXPECT_EQ(Record(0).Owner, 0u);
  EXPECT_EQ(_HwlCountFreeTransmitBuffers(adapter_), 8u);
  index = 0;
  EXPECT_EQ(_HwlReleaseTransmitBuffer(adapter_, &index, 1), HWL_INVALID_PARAMETER) << "already free";
  EXPECT_EQ(_HwlReleaseTransmitBuffer(adapter_, nullptr, 1), HWL_INVALID_PARAMETER);
}

TEST_F(TransmitPool, TheResourceCountIsTheFewerOfFreeDescriptorsAndFreeBuffers) {
  ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, 8, 256, 0), HWL_SUCCESS);
  for (int i = 0; i < 5; ++i) ASSERT_GE(_HwlGetNextTransmitBuffer(adapter_, 0), 0);
  const struct Case {
    std::uint32_t descriptors;
    HWL_STATUS answer;
    HWL_STATUS status;
    std::uint32_t count;
  } kCases[] = {
      {100, 0, 0, 3}, {2, 0, 0, 2}, {100, status::kResourceIsUnavailable, status::kResourceIsUnavailable, 0xEE}};
  for (const Case& c : kCases) {
    gFreeDescriptors = c.descriptors;
    gDescriptorAnswer = c.answer;
    std::uint32_t count = 0xEE;
    EXPECT_EQ(HwlGetTransmitResourceCountOnQueue(adapter_, 0, &count), c.status) << c.descriptors;
    EXPECT_EQ(count, c.count) << c.descriptors;
  }
}

TEST_F(TransmitPool, RecordsAndThePoolAreReachedThroughAValidHandleOnly) {
  EXPECT_EQ(HwlGetTransmitBufferRecord(adapter_, 0), nullptr) << "an empty pool";
  ASSERT_EQ(_HwlAllocateTransmitBuffers(adapter_, 8, 256, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlGetTransmitBufferRecord(adapter_, 7), &Record(7));
  EXPECT_EQ(HwlGetTransmitBufferRecord(adapter_, 8), nullptr);
  EXPECT_EQ(HwlGetTransmitBufferPool(adapter_), &Pool());
  HwlAdapter stranger{};
  EXPECT_EQ(HwlGetTransmitBufferRecord(&stranger, 0), nullptr);
  EXPECT_EQ(HwlGetTransmitBufferPool(nullptr), nullptr);
}

}  // namespace
