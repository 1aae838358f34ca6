// The admin queue for library callers: bringing it up and down at a chosen
// length, sending a caller's command as it stands (or deferred, for the
// firmware to take when the tail moves), reclaiming finished slots, and the
// receive of one event, done here without the shared code's receive lock.
#include "lan40g_i_adminq.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "hwl_status.h"
#include "lan40g_adminq.h"
#include "lan40g_osdep.h"

namespace {

constexpr HWL_DEBUG_MASK kQueueTrace = 0x800000;

// The queue is up for callers: the module brought it up and the ring exists.
bool QueueUp(const Lan40gAdapterContext* context) {
  return context->AdminQueueReady != 0 && context->Hw.asq.count != 0 && context->Hw.arq.count != 0;
}

// The options of a deferred command: placed without ringing the tail and
// not waited for, the descriptor's cookie words kept as its cookie.
lan40g_aq_send_options DeferredOptions(const lan40g_aq_descriptor& descriptor) {
  lan40g_aq_send_options options{};
  options.async = 1;
  options.postpone = 1;
  options.cookie = static_cast<std::uint64_t>(descriptor.cookie_high) << 32 | descriptor.cookie_low;
  return options;
}

}  // namespace

HWL_STATUS _HwlLan40gInitializeAdminQueue(HwlAdapter* adapter, std::uint32_t entries) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  HWL_STATUS status = HwlStatus(kHwlFailedToInitializeAdminQueue);
  // The rings count their entries in 16 bits: a larger request is refused
  // rather than cut to another length.
  if (entries == 0 || entries > std::numeric_limits<std::uint16_t>::max()) return status;
  if (context->AdminQueueReady != 0 && hw->num_asq_entries != entries) status = HwlShutdownAdminQueue(adapter);
  if (context->AdminQueueReady != 0) return status;

  hw->num_arq_entries = static_cast<std::uint16_t>(entries);
  hw->num_asq_entries = static_cast<std::uint16_t>(entries);
  if (lan40g_init_admin_queue(hw) != LAN40G_SUCCESS) {
    HwlDebugPrint(kQueueTrace, "Failed to initialize Admin Queue\n");
    return HwlStatus(kHwlFailedToInitializeAdminQueue);
  }
  context->AdminQueueReady = 1;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gShutdownAdminQueue(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (context->AdminQueueReady == 0) return HwlStatus(kHwlAdminQueueCommandFailed);
  if (lan40g_shutdown_admin_queue(&context->Hw) != LAN40G_SUCCESS) {
    HwlDebugPrint(kQueueTrace, "Failed to stop Admin Queue\n");
    return HwlStatus(kHwlAdminQueueCommandFailed);
  }
  context->AdminQueueReady = 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gSendAdminQueueCommand(HwlAdapter* adapter, void* descriptor, std::uint32_t descriptor_size,
                                           void* buffer, std::uint32_t buffer_size, std::uint32_t deferred) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;
  const std::uint32_t length = lan40g_rd32(hw, lan40g_aq_registers(hw).asq_len);
  if (descriptor == nullptr || descriptor_size != LAN40G_AQ_DESCRIPTOR_BYTES) return HWL_INVALID_PARAMETER;
  if (!QueueUp(context) || (length & LAN40G_AQ_LEN_ENABLE) == 0) return HwlStatus(kHwlFeatureNotEnabledInHw);

  // The caller's bytes may sit anywhere: the command travels in a record of
  // its own and its write-back goes back byte for byte.
  lan40g_aq_descriptor command{};
  std::memcpy(&command, descriptor, sizeof(command));
  lan40g_aq_send_options options{};
  if (static_cast<std::uint8_t>(deferred) != 0) options = DeferredOptions(command);
  // The send takes a 16-bit size: a larger buffer is refused, never cut.
  std::int32_t sent = LAN40G_ERR_INVALID_SIZE;
  if (buffer_size <= std::numeric_limits<std::uint16_t>::max()) {
    sent = lan40g_send_admin_command(hw, &command, buffer, static_cast<std::uint16_t>(buffer_size), &options);
  }
  std::memcpy(descriptor, &command, sizeof(command));
  if (sent == LAN40G_SUCCESS) return HWL_SUCCESS;
  HwlDebugPrint(kQueueTrace, "Failed to send Admin Queue command\n");
  return sent == LAN40G_ERR_ADMIN_QUEUE_TIMEOUT ? HwlStatus(kHwlAdminQueueCommandTimeout)
                                                : HwlStatus(kHwlAdminQueueCommandFailed);
}

HWL_STATUS _HwlLan40gCleanupAdminQueue(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // A queue that is down has no slot to reclaim.
  if (QueueUp(context)) (void)lan40g_clean_send_queue(&context->Hw);  // the free count is not asked for
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReceiveAdminQueueEvent(HwlAdapter* adapter, void* descriptor, std::uint32_t descriptor_size,
                                            void* buffer, std::uint32_t capacity, std::uint32_t* pending) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // The whole descriptor is handed back: the caller's record must hold it.
  if (descriptor == nullptr || descriptor_size < LAN40G_AQ_DESCRIPTOR_BYTES) return HWL_INVALID_PARAMETER;
  if (!QueueUp(context)) return HwlStatus(kHwlFeatureNotEnabledInHw);
  lan40g_hw* hw = &context->Hw;
  lan40g_aq_queue& arq = hw->arq;

  HWL_STATUS status = HwlStatus(kHwlAdminQueueCommandFailed);
  const std::uint32_t head = lan40g_rd32(hw, arq.head) & LAN40G_AQ_HEAD_MASK;
  if (head == arq.next_to_clean) {
    HwlDebugPrint(kQueueTrace, "Receive Admin Queue empty\n");
  } else {
    const std::uint16_t index = arq.next_to_clean;
    lan40g_aq_descriptor event{};
    lan40g_read_receive_slot(hw, index, &event);
    std::memcpy(descriptor, &event, sizeof(event));
    if ((event.flags & LAN40G_AQ_FLAG_ERR) != 0) {
      HwlDebugPrint(kQueueTrace, "Receive Admin Queue command error\n");
    } else {
      // The firmware's length is bounded by the slot's buffer as well as
      // by the caller's room.
      const lan40g_dma_block& slot_buffer = arq.buffers[index];
      const std::uint64_t length = std::min<std::uint64_t>({event.datalen, capacity, slot_buffer.size});
      if (buffer != nullptr && length != 0) {
        (void)HwlCopyFromMappedMemory(buffer, slot_buffer.va, static_cast<std::uint32_t>(length));
      }
      status = HWL_SUCCESS;
    }
    lan40g_return_receive_slot(hw, index, &event, static_cast<std::uint16_t>(head));
  }
  if (pending != nullptr) *pending = lan40g_receive_pending(hw, static_cast<std::uint16_t>(head));
  return status;
}
