// The first dorran silicon's transmit and receive: the module's ordinary
// frame, loading and counting operations run on rings whose descriptors
// software keeps bit-inverted, and the revision's own virtualization
// switch.
#include "lan10g_txrx_dorran_rev0.h"

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_txrx_frames.h"
#include "lan10g_txrx_loaded.h"
#include "lan10g_txrx_queues.h"
#include "lan10g_txrx_selection.h"

namespace {

constexpr std::uint32_t kFilterControl = 0x5080;
constexpr std::uint32_t kPoolPromiscuous = (1u << 8) | (1u << 9);  // multicast and unicast promiscuous
constexpr std::uint32_t kVirtualizationControl = 0x581C;
constexpr std::uint32_t kVirtualizationEnable = 1u << 0;
constexpr std::uint32_t kVirtualizationBit1 = 1u << 1;
constexpr std::uint32_t kSecondaryControl = 0x2F00;
constexpr std::uint32_t kSecondaryVirtualization = 1u << 5;

void Update(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t set, std::uint32_t clear) {
  const std::uint32_t value = (HwlReadRegister32(adapter, offset) & ~clear) | set;
  (void)HwlWriteMacRegister32(adapter, offset, value);  // register writes are not checked
}

}  // namespace

HWL_STATUS HwlLan10gDorranRev0TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                  std::uint32_t length, std::uint32_t timeout, std::uint32_t* flags) {
  const HWL_STATUS posted = _HwlLan10gTransmitDataInForm(adapter, queue, data, length, flags, Lan10gRingForm::kInverted);
  if (posted != HWL_SUCCESS) return posted;
  return _HwlLan10gWaitForTransmitDone(adapter, Lan10gTxQueueRecord(adapter, queue), timeout, queue,
                                       Lan10gRingForm::kInverted);
}

HWL_STATUS HwlLan10gReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                             std::uint32_t* length, std::uint32_t* flags, void* descriptor) {
  return _HwlLan10gReceiveOnQueue(adapter, queue, buffer, length, flags, descriptor, Lan10gRingForm::kInverted);
}

HWL_STATUS HwlLan10gDorranRev0GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                      std::uint32_t* count) {
  return _HwlLan10gReceiveResourceCountInForm(adapter, queue, count, Lan10gRingForm::kInverted);
}

HWL_STATUS HwlLan10gDorranRev0TransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                               std::uint32_t length, std::uint32_t*,
                                                               void* descriptor) {
  return _HwlLan10gPostOnQueue(adapter, queue, data, length, descriptor, Lan10gRingForm::kInverted);
}

HWL_STATUS _HwlLan10gDorranRev0LoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                           std::uint32_t total, std::uint32_t packet_size, std::uint32_t* count) {
  return _HwlLan10gLoadPacketsInForm(adapter, queue, data, total, packet_size, count, Lan10gRingForm::kInverted);
}

HWL_STATUS _HwlLan10gDorranRev0TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue,
                                                     std::uint32_t data_word, std::uint32_t total,
                                                     std::uint32_t packet_size, std::uint32_t* count) {
  return _HwlLan10gTransmitLoadedPacketsInForm(adapter, queue, data_word, total, packet_size, count,
                                               Lan10gRingForm::kInverted);
}

HWL_STATUS _HwlLan10gDorranRev0TransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                              std::uint32_t* count) {
  return _HwlLan10gTransmitDescriptorCountInForm(adapter, queue, count, Lan10gRingForm::kInverted);
}

HWL_STATUS _HwlLan10gDorranRev0SetVirtualizationMode(HwlAdapter* adapter, std::uint32_t mode) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (mode != 0) {
    Update(adapter, kFilterControl, 0, kPoolPromiscuous);
    Update(adapter, kVirtualizationControl, kVirtualizationEnable, kVirtualizationBit1);
    Update(adapter, kSecondaryControl, kSecondaryVirtualization, 0);
  } else {
    Update(adapter, kVirtualizationControl, 0, kVirtualizationEnable);
    Update(adapter, kSecondaryControl, 0, kSecondaryVirtualization);
  }
  return HWL_SUCCESS;
}
