// The adapter lifecycle. Without InitFlags bit 31 (a blank NVM clears it at
// open) the module leaves the hardware alone: start and release touch no
// register and a reset only stops. A start that fails midway keeps what it
// created before the failure; the next start or the release tears that down.
#include "lan10o_i_lifecycle.h"

#include "hwl_status.h"
#include "lan10o_i_queues.h"
#include "lan10o_i_registers.h"
#include "lan10o_phy_bringup.h"
#include "lan10o_txrx.h"

namespace {

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

bool DrivesHardware(const HwlAdapter* adapter) { return (adapter->InitFlags & LAN10O_INIT_HARDWARE) != 0; }

// Queue blocks a start that failed midway left behind (the started adapter has them all).
bool HasQueueBlocks(const Lan10oContext* context) {
  if (context->control_qp_ring != 0 || context->control_qp_context != 0) return true;
  if (context->event_queue != nullptr && context->event_queue->descriptor_block != 0) return true;
  if (context->cqs != nullptr && (context->cqs[0].tag_block != 0 || context->cqs[1].tag_block != 0)) return true;
  return context->qp != nullptr && context->qp->context_block != 0;
}

void SetPortControlBits(HwlAdapter* adapter) {
  const std::uint32_t bits = Lan10oCtx(adapter)->function == 1 ? 0x2D : 0x1D;
  _HwlLan10oWrite32(adapter, LAN10O_PORT_CONTROL, _HwlLan10oRead32(adapter, LAN10O_PORT_CONTROL) | bits);
}

HWL_STATUS CreateQueues(HwlAdapter* adapter) {
  Lan10oContext* context = Lan10oCtx(adapter);
  const std::uint32_t control_id = Lan10oControlId(context);
  const std::uint32_t nic_id = Lan10oNicId(context);
  HWL_STATUS status = _HwlLan10oCreateControlQp(adapter);
  if (status != HWL_SUCCESS) return status;
  status = _HwlLan10oCreateCompletionQueue(adapter, control_id, control_id);
  if (status != HWL_SUCCESS) return status;
  _HwlLan10oRingCqDoorbell(adapter, control_id, LAN10O_CONTROL_CQES);
  status = _HwlLan10oCreateEventQueue(adapter, control_id);
  if (status != HWL_SUCCESS) return status;
  status = _HwlLan10oCreateCompletionQueue(adapter, nic_id, control_id);
  if (status != HWL_SUCCESS) return status;
  status = _HwlLan10oCreateNicQp(adapter, nic_id);
  if (status != HWL_SUCCESS) return status;
  context->tx_queue_count = 1;
  context->rx_queue_count = 1;
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS HwlLan10oStartAdapter(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!DrivesHardware(adapter) || adapter->HardwareInitialized != 0) return HWL_SUCCESS;
  Lan10oContext* context = Lan10oCtx(adapter);
  // Clearing the records would lose the blocks of an earlier failed start.
  if (HasQueueBlocks(context)) _HwlLan10oDestroyQueues(adapter);
  if (context->qp == nullptr) {
    const HWL_STATUS status = _HwlLan10oAllocateQueueRecords(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  _HwlLan10oClearQueueRecords(adapter);
  const HWL_STATUS status = CreateQueues(adapter);
  if (status != HWL_SUCCESS) return status;

  adapter->HardwareInitialized = 1;
  _HwlLan10oSetupReceiveAddress(adapter);
  HwlDebugPrint(LAN10O_TRACE, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
  _HwlLan10oPostReceiveBuffers(adapter, 0);
  _HwlLan10oDrainEventQueue(adapter);
  _HwlLan10oRingCqDoorbell(adapter, Lan10oNicId(context), LAN10O_NIC_CQES);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oStopAdapter(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Lan10oContext* context = Lan10oCtx(adapter);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(context, LAN10O_IR_TRANSMIT_ENABLE), 0);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(context, LAN10O_IR_RECEIVE_ENABLE), 0);
  return HWL_SUCCESS;
}

void _HwlLan10oResetPort(HwlAdapter* adapter) {
  const Lan10oContext* context = Lan10oCtx(adapter);
  std::uint32_t control = _HwlLan10oRead32(adapter, LAN10O_PORT_CONTROL);
  if (context->phy.type == 1) {
    control = 0xB0EE2840;
  } else {
    control &= (control & 0x100) != 0 ? 0xFFCCFFFF : 0xFFEEFFFF;
  }
  _HwlLan10oWrite32(adapter, LAN10O_PORT_CONTROL, control);
  const std::uint32_t reset = Lan10oPortRegister(context, LAN10O_IR_PORT_RESET);
  _HwlLan10oSetIndirectBits(adapter, reset, 1);
  _HwlLan10oWriteIndirect(adapter, reset, _HwlLan10oReadIndirect(adapter, reset) & ~1u);
  SetPortControlBits(adapter);
  HwlDelayMilliseconds(1);
  (void)_HwlLan10oReadIndirect(adapter, LAN10O_IR_PORT_STATUS);
  (void)_HwlLan10oReadIndirect(adapter, LAN10O_IR_PORT_STATUS + LAN10O_PORT_STRIDE);
}

void _HwlLan10oInitializeHardwareRegisters(HwlAdapter* adapter) {
  const Lan10oContext* context = Lan10oCtx(adapter);
  _HwlLan10oWriteIndirect(adapter, 0x5004, 0x00010001);
  HwlDebugPrint(LAN10O_TRACE, "Reset register val %x\n", _HwlLan10oRead32(adapter, LAN10O_PORT_CONTROL));
  if (context->phy.type == 1) {
    _HwlLan10oWriteIndirect(adapter, 0x2834, 0xFF);
    _HwlLan10oWriteIndirect(adapter, 0x2A34, 0xFF);
  }
  _HwlLan10oWriteIndirect(adapter, context->function == 1 ? 0x2A38 : 0x2838, 0x11110000);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(context, LAN10O_IR_TRANSMIT_ENABLE), 1);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(context, LAN10O_IR_PORT_SETUP), 0x15);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(context, LAN10O_IR_PORT_MASK), 0xFFFF);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(context, LAN10O_IR_RECEIVE_ENABLE), 1);
  _HwlLan10oWriteIndirect(adapter, Lan10oPortRegister(context, LAN10O_IR_PORT_MODE), 0x3C1);
  _HwlLan10oWriteIndirect(adapter, 0x08E8, 0x81800000);
  for (const std::uint32_t reg : {0x5008u, 0x5010u, 0x5018u, 0x5020u})
    _HwlLan10oWriteIndirect(adapter, reg, 0x1F1F1F1F);
  _HwlLan10oWriteIndirect(adapter, 0x10C8, 3);
  _HwlLan10oWriteIndirect(adapter, 0x60C0, 0x28E);
  _HwlLan10oWriteIndirect(adapter, 0x60B8, 3);
  _HwlLan10oWriteIndirect(adapter, 0x60C8, 0x20);
}

void _HwlLan10oSetupReceiveAddress(HwlAdapter* adapter) {
  const std::uint32_t bit = 1u << Lan10oCtx(adapter)->function;
  _HwlLan10oWriteIndirect(adapter, 0x6000, 0x44);
  _HwlLan10oSetIndirectBits(adapter, 0x6010, bit);
  std::uint8_t m[6] = {};
  (void)HwlReadAdapterMacAddress(adapter, m);  // an unreadable EEPROM leaves the address 0
  _HwlLan10oWriteIndirect(adapter, 0x6200, static_cast<std::uint32_t>(m[2]) << 24 | m[3] << 16 | m[4] << 8 | m[5]);
  _HwlLan10oWriteIndirect(adapter, 0x6204, static_cast<std::uint32_t>(m[0]) << 8 | m[1] | 0x100000);
  _HwlLan10oSetIndirectBits(adapter, 0x6030, bit);
  _HwlLan10oWriteIndirect(adapter, 0x6000, 0x44);
  _HwlLan10oWriteIndirect(adapter, 0x6070, 0);
  _HwlLan10oWriteIndirect(adapter, 0x6078, 0);
  for (const std::uint32_t reg : {0x6010u, 0x6020u, 0x6028u, 0x6018u}) _HwlLan10oSetIndirectBits(adapter, reg, bit);
  _HwlLan10oWriteIndirect(adapter, 0x6070, 0);
  _HwlLan10oWriteIndirect(adapter, 0x6078, 0);
  _HwlLan10oSetIndirectBits(adapter, 0x6010, bit);
}

HWL_STATUS _HwlLan10oResetAdapter(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)HwlStopAdapter(adapter);  // 0 for a valid handle
  if (!DrivesHardware(adapter)) return HWL_SUCCESS;
  Lan10oContext* context = Lan10oCtx(adapter);
  const bool warm = adapter->HardwareInitialized != 0;
  if (warm) {
    _HwlLan10oDestroyQueues(adapter);
    adapter->HardwareInitialized = 0;
  }
  _HwlLan10oResetPort(adapter);
  HWL_STATUS phy = HWL_SUCCESS;
  if (context->phy.reset_requested != 0 || !warm) {
    if (_HwlLan10oReadIndirect(adapter, LAN10O_IR_RESET_STATUS) == LAN10O_RESET_READY) {
      _HwlLan10oInitializeHardwareRegisters(adapter);
    }
    phy = _HwlLan10oResetPhy(adapter);
    // A PHY that did not come back is still owed its reset: the next reset tries again.
    context->phy.reset_requested = phy == HWL_SUCCESS ? 0 : 1;
  }
  (void)_HwlLan10oReadIndirect(adapter, LAN10O_IR_PORT_STATUS);
  (void)_HwlLan10oReadIndirect(adapter, LAN10O_IR_PORT_STATUS + LAN10O_PORT_STRIDE);
  // The queues come back whatever the PHY did; its failure is still the answer.
  const HWL_STATUS started = HwlStartAdapter(adapter);
  return started != HWL_SUCCESS ? started : phy;
}

HWL_STATUS _HwlLan10oReleaseAdapter(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HWL_SUCCESS;
  Lan10oContext* context = Lan10oCtx(adapter);
  if (DrivesHardware(adapter) && (adapter->HardwareInitialized != 0 || HasQueueBlocks(context))) {
    (void)_HwlLan10oStopAdapter(adapter);  // 0 for a valid handle
    _HwlLan10oDestroyQueues(adapter);
    adapter->HardwareInitialized = 0;
    _HwlLan10oResetPort(adapter);
  }
  // Whatever a start left, finished or not, goes with the adapter.
  _HwlLan10oFreeQueueRecords(adapter);
  if (adapter->RegisterWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical,
                                 LAN10O_WINDOW_BYTES);  // nothing to do on a refusal
    adapter->RegisterWindow = 0;
  }
  HwlFreeMemory(context, __FILE__, __LINE__);
  adapter->ModuleContext = nullptr;
  return HWL_SUCCESS;
}
