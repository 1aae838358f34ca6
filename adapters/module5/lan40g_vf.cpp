// Virtual-function handles and their admin queues.
#include "lan40g_vf.h"

#include <cstring>

#include "hwl_status.h"
#include "lan40g_adminq.h"
#include "lan40g_device_ids.h"
#include "lan40g_osdep.h"

namespace {

constexpr std::uint16_t kVfBufferBytes = 4096;

// The per-VF admin-queue registers as the PF reaches them: VF n's at these
// offsets + 4n.
constexpr lan40g_aq_register_set kVfQueueRegisters = {0x81000, 0x80800, 0x81800, 0x82000, 0x82800,
                                                      0x81400, 0x80C00, 0x81C00, 0x82400, 0x82C00};
constexpr std::uint32_t kVfRegisterStep = 4;
// Each register's table holds this many VFs before the next table begins: a
// higher index would reach another VF's registers, or wrap anywhere.
constexpr std::uint32_t kVfRegisterSets = 256;

// The family's first VF device ID.
constexpr std::uint16_t VfDeviceId() {
  for (const lan40g_device_id_entry& entry : lan40g_device_ids) {
    if (entry.mac_type == LAN40G_MAC_VF) return entry.device_id;
  }
  return 0;
}
static_assert(VfDeviceId() != 0);

constexpr lan40g_aq_register_set VfQueueRegisters(std::uint32_t vf_index) {
  const std::uint32_t at = kVfRegisterStep * vf_index;
  const lan40g_aq_register_set& set = kVfQueueRegisters;
  return {set.asq_bah + at, set.asq_bal + at, set.asq_len + at, set.asq_head + at, set.asq_tail + at,
          set.arq_bah + at, set.arq_bal + at, set.arq_len + at, set.arq_head + at, set.arq_tail + at};
}

// Base and length only: lending receive buffers (the receive tail) is the
// VF's own business.
void ProgramVfRing(lan40g_hw* hw, const lan40g_aq_queue& queue, std::uint16_t entries) {
  lan40g_wr32(hw, queue.bah, static_cast<std::uint32_t>(queue.ring.pa >> 32));
  lan40g_wr32(hw, queue.bal, static_cast<std::uint32_t>(queue.ring.pa));
  lan40g_wr32(hw, queue.len, entries | LAN40G_AQ_LEN_ENABLE);
}

lan40g_hw* VfContext(Lan40gVfAdapter* vf) { return vf != nullptr && vf->VfHw != nullptr ? &vf->VfHw->Hw : nullptr; }

// One ring of the VF's queue: its memory, then its base and length.
HWL_STATUS InitVfRing(Lan40gVfAdapter* vf, bool send) {
  lan40g_hw* hw = VfContext(vf);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::int32_t status = send ? lan40g_start_send_ring(hw) : lan40g_start_receive_ring(hw);
  if (status != LAN40G_SUCCESS) return HwlStatus(kHwlInitializationFailed);
  if (send) {
    ProgramVfRing(hw, hw->asq, hw->num_asq_entries);
  } else {
    ProgramVfRing(hw, hw->arq, hw->num_arq_entries);
  }
  return HWL_SUCCESS;
}

void FillVfContext(Lan40gVfHw* vf_hw, HwlAdapter* adapter, std::uint32_t vf_index) {
  std::memset(static_cast<void*>(vf_hw), 0, sizeof(*vf_hw));
  lan40g_hw& hw = vf_hw->Hw;
  hw.hw_addr = adapter->RegisterWindow;
  // Register accesses, delays and memory go through the adapter the context
  // names: the PF, whose window carries the VF's registers.
  hw.adapter = adapter;
  hw.adapter_stopped = 1;
  hw.device_id = VfDeviceId();
  hw.vendor_id = adapter->VendorId;
  hw.get_link_info = 1;
  hw.debug_mask = 0xFFFFFFFF;
  hw.mac_type = LAN40G_MAC_VF;
  hw.arq_buf_size = kVfBufferBytes;
  hw.asq_buf_size = kVfBufferBytes;
  vf_hw->VfIndex = vf_index;
}

}  // namespace

HWL_STATUS _HwlLan40g_VfInitializeAdapter(HwlAdapter* adapter, std::uint32_t vf_index, Lan40gVfAdapter** vf,
                                          std::uint8_t admin_queue) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (vf == nullptr) return HWL_INVALID_PARAMETER;
  *vf = nullptr;
  auto* handle = static_cast<Lan40gVfAdapter*>(HwlAllocateMemory(sizeof(Lan40gVfAdapter), __FILE__, __LINE__));
  if (handle == nullptr) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "_HwlLan40g_VfInitializeAdapter: Unable to allocate memory for VF adapter");
    return HwlStatus(kHwlNotEnoughSpace);
  }
  std::memset(static_cast<void*>(handle), 0, sizeof(*handle));
  handle->Adapter = adapter;
  auto* vf_hw = static_cast<Lan40gVfHw*>(HwlAllocateMemory(sizeof(Lan40gVfHw), __FILE__, __LINE__));
  if (vf_hw == nullptr) {
    HwlDebugPrint(LAN40G_TRACE_INIT, "_HwlLan40g_VfInitializeAdapter: Unable to allocate memory for VF interface");
    HwlFreeMemory(handle, __FILE__, __LINE__);
    return HwlStatus(kHwlNotEnoughSpace);
  }
  FillVfContext(vf_hw, adapter, vf_index);
  handle->VfHw = vf_hw;
  *vf = handle;
  if (admin_queue == 0 || context->AdminQueueAllowed != 1) return HWL_SUCCESS;

  const HWL_STATUS status = _HwlLan40gVfInitializeAdminQ(handle, LAN40G_VF_ADMIN_QUEUE_ENTRIES);
  if (status != HWL_SUCCESS) {
    // A VF whose queue failed is not handed out: the caller holds nothing.
    (void)_HwlLan40g_VfReleaseAdapter(handle);  // always 0 for a handle of ours
    *vf = nullptr;
  }
  return status;
}

HWL_STATUS _HwlLan40g_VfReleaseAdapter(Lan40gVfAdapter* vf) {
  lan40g_hw* hw = VfContext(vf);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  hw->adapter_stopped = 1;
  const HWL_STATUS status = _HwlLan40gVfShutdownAdminQ(vf);
  if (status != HWL_SUCCESS)
    HwlDebugPrint(LAN40G_TRACE_RELEASE, "Failed to shutdown admin queue for Virtual Function\n");
  HwlFreeMemory(vf->VfHw, __FILE__, __LINE__);
  HwlFreeMemory(vf, __FILE__, __LINE__);
  return status;
}

HWL_STATUS _HwlLan40gVfInitializeAdminQ(Lan40gVfAdapter* vf, std::uint16_t entries) {
  lan40g_hw* hw = VfContext(vf);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan40gVfHw* vf_hw = vf->VfHw;
  HWL_STATUS status = HwlStatus(kHwlFailedToInitializeAdminQueue);
  if (vf_hw->AdminQueueUp != 0 && hw->num_asq_entries != entries) status = _HwlLan40gVfShutdownAdminQ(vf);
  if (vf_hw->AdminQueueUp != 0) return status;

  hw->num_arq_entries = entries;
  hw->num_asq_entries = entries;
  if (entries == 0 || hw->arq_buf_size == 0 || hw->asq_buf_size == 0) {
    return HwlStatus(kHwlFailedToInitializeAdminQueue);
  }
  // An index past the register tables has no queue: nothing is written.
  if (vf_hw->VfIndex >= kVfRegisterSets) return HwlStatus(kHwlFailedToInitializeAdminQueue);
  lan40g_use_admin_queue_registers(hw, VfQueueRegisters(vf_hw->VfIndex));

  const HWL_STATUS send = _HwlLan40gVfInitSendQueue(vf);
  const HWL_STATUS receive = _HwlLan40gVfInitReceiveQueue(vf);
  if (send != HWL_SUCCESS || receive != HWL_SUCCESS) {
    // A queue without both rings is no queue: the ring that came up goes
    // again and the queue stays down.
    (void)_HwlLan40gVfShutdownAdminQ(vf);  // always 0
    return HwlStatus(kHwlInitializationFailed);
  }
  vf_hw->AdminQueueUp = 1;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gVfShutdownAdminQ(Lan40gVfAdapter* vf) {
  lan40g_hw* hw = VfContext(vf);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // Each ring that is up: its length register 0, its buffers and ring freed
  // (a ring that is down answers -63 and has nothing to give back).
  (void)lan40g_shutdown_send_queue(hw);
  (void)lan40g_shutdown_receive_queue(hw);
  vf->VfHw->AdminQueueUp = 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gVfInitSendQueue(Lan40gVfAdapter* vf) { return InitVfRing(vf, true); }
HWL_STATUS _HwlLan40gVfInitReceiveQueue(Lan40gVfAdapter* vf) { return InitVfRing(vf, false); }

HWL_STATUS _HwlLan40gVfNotImplemented() { return HwlStatus(kHwlNotImplemented); }

void _HwlLan40gStoreVfOperations(HwlAdapter* adapter) {
  if (adapter->ExtensionTable == nullptr) return;
  void** table = adapter->ExtensionTable;
  table[LAN40G_VF_INITIALIZE_ADAPTER] = reinterpret_cast<void*>(_HwlLan40g_VfInitializeAdapter);
  table[LAN40G_VF_RELEASE_ADAPTER] = reinterpret_cast<void*>(_HwlLan40g_VfReleaseAdapter);
  table[LAN40G_VF_INITIALIZE_ADMIN_QUEUE] = reinterpret_cast<void*>(_HwlLan40gVfInitializeAdminQ);
  table[LAN40G_VF_SHUTDOWN_ADMIN_QUEUE] = reinterpret_cast<void*>(_HwlLan40gVfShutdownAdminQ);
  for (std::uint32_t entry = LAN40G_VF_SHUTDOWN_ADMIN_QUEUE + 1; entry < LAN40G_VF_OPERATIONS; ++entry) {
    table[entry] = reinterpret_cast<void*>(_HwlLan40gVfNotImplemented);
  }
}
