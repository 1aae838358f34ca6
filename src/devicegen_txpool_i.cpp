// The adapter's pool of transmit buffers: allocation and release by the
// modules' transmit resources, buffers taken round-robin by queue, extra
// references while a descriptor is outstanding, and the default transmit
// resource count.
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "hwl_txpool.h"

namespace {

constexpr HWL_DEBUG_MASK kPoolTrace = 0x200000;
// Fewer buffers than this are not worth transmitting with.
constexpr std::uint32_t kFewestKeptBuffers = 8;

bool InPool(const HwlTransmitBufferPool& pool, std::uint32_t index) {
  return pool.Records != nullptr && index < pool.Count;
}

// The pool's host records go; its buffers are freed, or left, by the caller.
void ForgetRecords(HwlTransmitBufferPool& pool) {
  HwlFreeMemory(pool.Records, __FILE__, __LINE__);
  HwlFreeMemory(pool.BlastBlock, __FILE__, __LINE__);
  pool.Records = nullptr;
  pool.BlastBlock = nullptr;
  pool.Capacity = 0;
  pool.Count = 0;
  pool.Next = 0;
}

}  // namespace

HWL_STATUS _HwlAllocateTransmitBuffers(HwlAdapter* handle, std::uint32_t count, std::uint32_t bytes,
                                       std::uint32_t alignment) {
  HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  // An array too small for this count is replaced, not overrun.
  if (pool.Records != nullptr && pool.Capacity < count) {
    HwlFreeMemory(pool.Records, __FILE__, __LINE__);
    pool.Records = nullptr;
    pool.Capacity = 0;
  }
  if (pool.Records == nullptr) {
    pool.Records = static_cast<HwlTransmitBuffer*>(
        HwlAllocateMemory(static_cast<std::uint32_t>(count * sizeof(HwlTransmitBuffer)), __FILE__, __LINE__));
    if (pool.Records == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
    pool.Capacity = count;
  }
  std::memset(pool.Records, 0, count * sizeof(HwlTransmitBuffer));

  std::uint32_t allocated = 0;
  for (; allocated < count; ++allocated) {
    HwlTransmitBuffer& record = pool.Records[allocated];
    const HWL_DEVICE_ADDRESS buffer =
        HwlAllocateDeviceDmaMemory(handle, bytes, alignment, &record.PhysicalAddress, __FILE__, __LINE__);
    if (buffer == 0) {
      HwlDebugPrint(kPoolTrace, "_HwlAllocateTransmitBuffers: Buffer allocation Failed\n");
      break;
    }
    record.VirtualAddress = buffer;
    HwlFillMappedMemory(buffer, 0, bytes);
  }

  HWL_STATUS status = HWL_SUCCESS;
  std::uint32_t kept = allocated;
  if (allocated < count) {
    if (allocated >= kFewestKeptBuffers) {
      status = HwlStatus(kHwlResourceAllocationSucceededButAllocatedLessThanRequested);
      HwlDebugPrint(kPoolTrace,
                    "_HwlAllocateTransmitBuffers: Buffer allocation partially failed. Only allocated %d buffers\n",
                    allocated);
    } else {
      pool.Count = allocated;  // so that the release frees what was taken
      // Freeing the pool cannot fail.
      (void)_HwlFreeTransmitBuffers(handle);
      status = HwlStatus(kHwlResourceAllocationFailed);
      kept = 0;
    }
  }
  pool.Count = kept;
  pool.Next = 0;
  pool.BufferSize = bytes;
  return status;
}

HWL_STATUS _HwlFreeTransmitBuffers(HwlAdapter* handle) {
  HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  HwlDebugPrint(kPoolTrace, "_HwlFreeTransmitBuffers Freeing TX buffers.\n");
  if (pool.Records != nullptr) {
    for (std::uint32_t i = 0; i < pool.Count; ++i) {
      if (pool.Records[i].VirtualAddress != 0) {
        HwlFreeDeviceDmaMemory(handle, pool.Records[i].VirtualAddress, __FILE__, __LINE__);
      }
    }
  }
  ForgetRecords(pool);
  return HWL_SUCCESS;
}

void _HwlLeaveTransmitBuffers(HwlAdapter* handle) {
  HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  HwlDebugPrint(kPoolTrace, "_HwlLeaveTransmitBuffers Leaving TX buffers to the hardware.\n");
  ForgetRecords(pool);
}

std::int32_t _HwlGetNextTransmitBuffer(HwlAdapter* handle, std::uint32_t queue) {
  HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  HwlAcquireSpinLock(&pool.Lock);
  std::int32_t taken = -1;
  if (pool.Records != nullptr && pool.Count != 0) {
    const std::uint32_t start = pool.Next < pool.Count ? pool.Next : 0;
    for (std::uint32_t looked = 0; looked < pool.Count; ++looked) {
      const std::uint32_t index = (start + looked) % pool.Count;
      HwlTransmitBuffer& record = pool.Records[index];
      if (record.ReferenceCount != 0) continue;
      record.Owner = queue + 1;
      ++record.ReferenceCount;
      // One step per buffer taken, whichever record the search found.
      pool.Next = start + 1 == pool.Count ? 0 : start + 1;
      taken = static_cast<std::int32_t>(index);
      break;
    }
  }
  HwlReleaseSpinLock(&pool.Lock);
  return taken;
}

HWL_STATUS _HwlReferenceTransmitBuffer(HwlAdapter* handle, std::uint32_t index, std::uint32_t queue) {
  HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  HWL_STATUS status = HWL_INVALID_PARAMETER;
  HwlAcquireSpinLock(&pool.Lock);
  if (InPool(pool, index) && pool.Records[index].Owner == queue + 1) {
    ++pool.Records[index].ReferenceCount;
    status = HWL_SUCCESS;
  }
  HwlReleaseSpinLock(&pool.Lock);
  return status;
}

HWL_STATUS _HwlReleaseTransmitBuffer(HwlAdapter* handle, std::int32_t* index, std::uint32_t queue) {
  HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  if (index == nullptr || *index < 0) return HWL_INVALID_PARAMETER;
  const auto at = static_cast<std::uint32_t>(*index);
  HWL_STATUS status = HWL_INVALID_PARAMETER;
  HwlAcquireSpinLock(&pool.Lock);
  if (InPool(pool, at) && pool.Records[at].Owner == queue + 1 && pool.Records[at].ReferenceCount != 0) {
    HwlTransmitBuffer& record = pool.Records[at];
    // The queue keeps the buffer while other references are outstanding.
    if (--record.ReferenceCount == 0) record.Owner = 0;
    *index = -1;
    status = HWL_SUCCESS;
  }
  HwlReleaseSpinLock(&pool.Lock);
  return status;
}

HWL_STATUS _HwlResetTransmitBuffers(HwlAdapter* handle) {
  HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  if (pool.Records == nullptr || pool.Count == 0) return HwlStatus(kHwlAdapterStartRequiredForThisOperation);
  for (std::uint32_t i = 0; i < pool.Count; ++i) {
    pool.Records[i].ReferenceCount = 0;
    pool.Records[i].Owner = 0;
  }
  pool.Next = 0;
  return HWL_SUCCESS;
}

std::uint32_t _HwlCountFreeTransmitBuffers(HwlAdapter* handle) {
  const HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  if (pool.Records == nullptr) return 0;
  std::uint32_t free = 0;
  for (std::uint32_t i = 0; i < pool.Count; ++i) free += pool.Records[i].ReferenceCount == 0 ? 1 : 0;
  return free;
}

HWL_STATUS _HwlGenericGetTransmitResourceCount(HwlAdapter* handle, std::uint32_t queue, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t descriptors = 0;
  const HWL_STATUS status = HwlGetTransmitDescriptorCountOnQueue(handle, queue, &descriptors);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t buffers = _HwlCountFreeTransmitBuffers(handle);
  *count = descriptors < buffers ? descriptors : buffers;
  return HWL_SUCCESS;
}

HwlTransmitBuffer* HwlGetTransmitBufferRecord(HwlAdapter* handle, std::uint32_t index) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return nullptr;
  HwlTransmitBufferPool& pool = handle->TransmitBufferPool;
  return InPool(pool, index) ? &pool.Records[index] : nullptr;
}

HwlTransmitBufferPool* HwlGetTransmitBufferPool(HwlAdapter* handle) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return nullptr;
  return &handle->TransmitBufferPool;
}
