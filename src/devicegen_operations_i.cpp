// The generic device API: one entry point per slot of the adapter operation
// table. Most are generated from hwl_operations.def; the ones that trace,
// wait, call back or fall back to other operations are written out below.
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr HWL_DEBUG_MASK kRegisterReadTrace = 0x2;
constexpr HWL_DEBUG_MASK kRegisterWriteTrace = 0x4;
constexpr HWL_DEBUG_MASK kPhyReadTrace = 0x80;
constexpr HWL_DEBUG_MASK kPhyWriteTrace = 0x100;
constexpr HWL_DEBUG_MASK kLinkTrace = 0x1000;
constexpr HWL_DEBUG_MASK kLinkEntryTrace = 0x11000;
constexpr HWL_DEBUG_MASK kEepromTrace = 0x40000;
constexpr HWL_DEBUG_MASK kFirmwareTrace = 0x10000;
constexpr HWL_DEBUG_MASK kFirmwareFailureTrace = 0x810000;

constexpr std::uint32_t kDefaultTransmitWaitPolls = 500;  // a microsecond apart
constexpr std::uint32_t kDcbFeature = 0x100000;

inline bool IsHandleValid(const HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

[[nodiscard]] HWL_STATUS InvalidHandle() { return HwlStatus(kHwlAdapterHandleIsInvalid); }
[[nodiscard]] HWL_STATUS NotImplemented() { return HwlStatus(kHwlNotImplemented); }

std::uint32_t TransmitQueueTimeout(std::uint32_t timeout) {
  return timeout == 0 ? kDefaultTransmitWaitPolls : timeout;
}

bool TransmitQueueInRange(HwlAdapter* adapter, std::uint32_t queue) { return queue < HwlGetTxQueueCount(adapter); }
bool ReceiveQueueInRange(HwlAdapter* adapter, std::uint32_t queue) { return queue < HwlGetRxQueueCount(adapter); }

void AfterUnitSwitch(HwlAdapter* adapter, HWL_STATUS status, std::uint32_t type) {
  if (status == HWL_SUCCESS) _HwlCallUnitEvent(adapter, type);
}

}  // namespace

// ---- the generated entry points ----------------------------------------------------------
#define HWL_ENTRY_GEN(Name, Result, Parameters, Arguments, Invalid, Check, CheckAnswer, Empty) \
  Result Hwl##Name Parameters {                                                                \
    if (!IsHandleValid(Adapter)) return Invalid;                                               \
    if (Check) return CheckAnswer;                                                             \
    const auto entry = Adapter->Operations.Name;                                               \
    if (entry == nullptr) return Empty;                                                        \
    return entry Arguments;                                                                    \
  }
#define HWL_ENTRY_OWN(Name, Result, Parameters, Arguments, Invalid, Check, CheckAnswer, Empty)
#define HWL_ENTRY_QUEUE(Name, Result, Parameters, Arguments, Invalid, Check, CheckAnswer, Empty)
#define HWL_ENTRY_SPLIT(Name, Result, Parameters, Arguments, Invalid, Check, CheckAnswer, Empty)
#define HWL_ENTRY_FAMILY(Name, Result, Parameters, Arguments, Invalid, Check, CheckAnswer, Empty)
#define HWL_ENTRY_NONE(Name, Result, Parameters, Arguments, Invalid, Check, CheckAnswer, Empty)
#define HWL_OPERATION(Slot, Name, Result, Parameters, Arguments, Form, Invalid, Check, CheckAnswer, Empty, \
                      FilledBy)                                                                            \
  HWL_ENTRY_##Form(Name, Result, Parameters, Arguments, Invalid, Check, CheckAnswer, Empty)
#include "hwl_operations.def"
#undef HWL_OPERATION
#undef HWL_ENTRY_GEN
#undef HWL_ENTRY_OWN
#undef HWL_ENTRY_QUEUE
#undef HWL_ENTRY_SPLIT
#undef HWL_ENTRY_FAMILY
#undef HWL_ENTRY_NONE

// ---- registers: traced on success only ------------------------------------------------------
namespace {

// The common road of a register access, on every build: the handle is the
// one that validated last, the access is not traced and the entry is
// filled; the entry point then jumps to the entry. Anything else takes the
// long way, out of line: the whole handle check, "Not Implemented", the
// trace line after a successful access. (The mask is read before the
// access, so a mask the access itself switches on traces from the next.)
template <typename Entry>
Entry QuickEntry(const HwlAdapter* adapter, Entry HwlAdapterOperations::*slot, HWL_DEBUG_MASK trace) {
  if (!HwlIsCachedAdapterHandle(adapter) || HwlIsTraced(trace)) return nullptr;
  return adapter->Operations.*slot;
}

[[gnu::cold, gnu::noinline]] HWL_STATUS ReadMacRegister32LongWay(HwlAdapter* Adapter, std::uint32_t Offset,
                                                                 std::uint32_t* Value) {
  if (!IsHandleValid(Adapter) || Value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadMacRegister32, Adapter, Offset, Value);
  if (status == HWL_SUCCESS && HwlIsTraced(kRegisterReadTrace)) {
    HwlDebugPrint(kRegisterReadTrace, "Read MAC Register offset 0x%08x = 0x%08x\n", Offset, *Value);
  }
  return status;
}

[[gnu::cold, gnu::noinline]] HWL_STATUS ReadMacRegister16LongWay(HwlAdapter* Adapter, std::uint32_t Offset,
                                                                 std::uint16_t* Value) {
  if (!IsHandleValid(Adapter) || Value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadMacRegister16, Adapter, Offset, Value);
  if (status == HWL_SUCCESS && HwlIsTraced(kRegisterReadTrace)) {
    HwlDebugPrint(kRegisterReadTrace, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n", Offset, *Value);
  }
  return status;
}

[[gnu::cold, gnu::noinline]] HWL_STATUS ReadMacRegister8LongWay(HwlAdapter* Adapter, std::uint32_t Offset,
                                                                std::uint8_t* Value) {
  if (!IsHandleValid(Adapter) || Value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadMacRegister8, Adapter, Offset, Value);
  if (status == HWL_SUCCESS && HwlIsTraced(kRegisterReadTrace)) {
    HwlDebugPrint(kRegisterReadTrace, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n", Offset, *Value);
  }
  return status;
}

[[gnu::cold, gnu::noinline]] HWL_STATUS WriteMacRegister32LongWay(HwlAdapter* Adapter, std::uint32_t Offset,
                                                                  std::uint32_t Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WriteMacRegister32, Adapter, Offset, Value);
  if (status == HWL_SUCCESS && HwlIsTraced(kRegisterWriteTrace)) {
    HwlDebugPrint(kRegisterWriteTrace, "Write MAC Register offset 0x%08x = 0x%08x\n", Offset, Value);
  }
  return status;
}

[[gnu::cold, gnu::noinline]] HWL_STATUS WriteMacRegister16LongWay(HwlAdapter* Adapter, std::uint32_t Offset,
                                                                  std::uint16_t Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WriteMacRegister16, Adapter, Offset, Value);
  if (status == HWL_SUCCESS && HwlIsTraced(kRegisterWriteTrace)) {
    HwlDebugPrint(kRegisterWriteTrace, "Write MAC Register (16-bit) offset 0x%08x = 0x%04x\n", Offset, Value);
  }
  return status;
}

[[gnu::cold, gnu::noinline]] HWL_STATUS WriteMacRegister8LongWay(HwlAdapter* Adapter, std::uint32_t Offset,
                                                                 std::uint8_t Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WriteMacRegister8, Adapter, Offset, Value);
  if (status == HWL_SUCCESS && HwlIsTraced(kRegisterWriteTrace)) {
    HwlDebugPrint(kRegisterWriteTrace, "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", Offset, Value);
  }
  return status;
}

}  // namespace

// Inlined wherever their body is seen (this file, a link-time optimised
// program) on request, not on the optimiser's estimate of their size, which
// the two calls they hold put at its limit; elsewhere the same short road
// is called. GCC warns that the request may not be met for a function that
// other files call: there it need not be.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] HWL_STATUS HwlReadMacRegister32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t* Value) {
  const auto entry = QuickEntry(Adapter, &HwlAdapterOperations::ReadMacRegister32, kRegisterReadTrace);
  if (entry != nullptr && Value != nullptr) return entry(Adapter, Offset, Value);
  return ReadMacRegister32LongWay(Adapter, Offset, Value);
}

[[gnu::always_inline]] HWL_STATUS HwlReadMacRegister16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t* Value) {
  const auto entry = QuickEntry(Adapter, &HwlAdapterOperations::ReadMacRegister16, kRegisterReadTrace);
  if (entry != nullptr && Value != nullptr) return entry(Adapter, Offset, Value);
  return ReadMacRegister16LongWay(Adapter, Offset, Value);
}

[[gnu::always_inline]] HWL_STATUS HwlReadMacRegister8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t* Value) {
  const auto entry = QuickEntry(Adapter, &HwlAdapterOperations::ReadMacRegister8, kRegisterReadTrace);
  if (entry != nullptr && Value != nullptr) return entry(Adapter, Offset, Value);
  return ReadMacRegister8LongWay(Adapter, Offset, Value);
}

[[gnu::always_inline]] HWL_STATUS HwlWriteMacRegister32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Value) {
  const auto entry = QuickEntry(Adapter, &HwlAdapterOperations::WriteMacRegister32, kRegisterWriteTrace);
  if (entry != nullptr) return entry(Adapter, Offset, Value);
  return WriteMacRegister32LongWay(Adapter, Offset, Value);
}

[[gnu::always_inline]] HWL_STATUS HwlWriteMacRegister16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t Value) {
  const auto entry = QuickEntry(Adapter, &HwlAdapterOperations::WriteMacRegister16, kRegisterWriteTrace);
  if (entry != nullptr) return entry(Adapter, Offset, Value);
  return WriteMacRegister16LongWay(Adapter, Offset, Value);
}

[[gnu::always_inline]] HWL_STATUS HwlWriteMacRegister8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t Value) {
  const auto entry = QuickEntry(Adapter, &HwlAdapterOperations::WriteMacRegister8, kRegisterWriteTrace);
  if (entry != nullptr) return entry(Adapter, Offset, Value);
  return WriteMacRegister8LongWay(Adapter, Offset, Value);
}
#pragma GCC diagnostic pop

// The families' shared code reads every register through here, so it sits
// beside the entry point and takes its common road inline.
std::uint32_t HwlReadRegister32(HwlAdapter* handle, std::uint32_t offset) {
  std::uint32_t value = 0;
  return HwlReadMacRegister32(handle, offset, &value) == HWL_SUCCESS ? value : 0;
}

// ---- the MSI-X window -------------------------------------------------------------------------
// The index is compared in dwords: index * 4 wraps for indices from 2^30 on.
HWL_STATUS HwlReadMsixBar32(HwlAdapter* Adapter, std::uint32_t Index, std::uint32_t* Value) {
  if (!IsHandleValid(Adapter)) return 0;
  if (Value == nullptr || Index >= HwlGetMsixBarSize(Adapter) / 4) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.ReadMsixBar32, Adapter, Index, Value);
}

HWL_STATUS HwlWriteMsixBar32(HwlAdapter* Adapter, std::uint32_t Index, std::uint32_t Value) {
  if (!IsHandleValid(Adapter)) return 0;
  if (Index >= HwlGetMsixBarSize(Adapter) / 4) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.WriteMsixBar32, Adapter, Index, Value);
}

// ---- PHY and mPHY: traced on success and failure -------------------------------------------------
HWL_STATUS HwlGetPhyIdHigh(HwlAdapter* handle, std::uint16_t* id) {
  if (!IsHandleValid(handle) || id == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t full = 0;
  const HWL_STATUS status = _HwlCallEntry(handle->Operations.GetPhyId, handle, &full);
  // A failed read reports its failure; the half it would have given is 0.
  *id = status == HWL_SUCCESS ? static_cast<std::uint16_t>(full >> 16) : 0;
  return status;
}

HWL_STATUS HwlReadPhyRegister16(HwlAdapter* Adapter, std::uint32_t Register, std::uint16_t* Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadPhyRegister16, Adapter, Register, Value);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kPhyReadTrace, "Read PHY Register offset 0x%08x = 0x%04x\n", Register, *Value);
  } else {
    HwlDebugPrint(kPhyReadTrace, "FAILED to read PHY Register offset 0x%08x\n", Register);
  }
  return status;
}

HWL_STATUS HwlReadPhyRegister16Ex(HwlAdapter* Adapter, std::uint32_t Page, std::uint32_t Register,
                                  std::uint16_t* Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadPhyRegister16Ex, Adapter, Page, Register, Value);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kPhyReadTrace, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register, *Value);
  } else {
    HwlDebugPrint(kPhyReadTrace, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
  }
  return status;
}

HWL_STATUS HwlWritePhyRegister16(HwlAdapter* Adapter, std::uint32_t Register, std::uint16_t Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WritePhyRegister16, Adapter, Register, Value);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kPhyWriteTrace, "Write PHY Register offset 0x%08x = 0x%04x\n", Register, Value);
  } else {
    HwlDebugPrint(kPhyWriteTrace, "FAILED to Write PHY Register offset 0x%08x\n", Register);
  }
  return status;
}

HWL_STATUS HwlWritePhyRegister16Ex(HwlAdapter* Adapter, std::uint32_t Page, std::uint32_t Register,
                                   std::uint16_t Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WritePhyRegister16Ex, Adapter, Page, Register, Value);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kPhyWriteTrace, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register, Value);
  } else {
    HwlDebugPrint(kPhyWriteTrace, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
  }
  return status;
}

HWL_STATUS HwlReadMphyRegister(HwlAdapter* Adapter, std::uint32_t Register, std::uint32_t* Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadMphyRegister, Adapter, Register, Value);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kPhyReadTrace, "Read mPHY Register offset 0x%08x = 0x%04x\n", Register, *Value);
  } else {
    HwlDebugPrint(kPhyReadTrace, "FAILED to read mPHY Register offset 0x%08x\n", Register);
  }
  return status;
}

HWL_STATUS HwlWriteMphyRegister(HwlAdapter* Adapter, std::uint32_t Register, std::uint32_t Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WriteMphyRegister, Adapter, Register, Value);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kPhyWriteTrace, "Write mPHY Register offset 0x%08x = 0x%04x\n", Register, Value);
  } else {
    HwlDebugPrint(kPhyWriteTrace, "FAILED to Write mPHY Register offset 0x%08x\n", Register);
  }
  return status;
}

// ---- transmit and receive units -------------------------------------------------------------------
HWL_STATUS HwlSetTransmitUnit(HwlAdapter* Adapter, std::uint8_t Enable) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.SetTransmitUnit, Adapter, Enable);
  AfterUnitSwitch(Adapter, status, HWL_EVENT_TRANSMIT_UNIT);
  return status;
}

HWL_STATUS HwlSetReceiveUnit(HwlAdapter* Adapter, std::uint8_t Enable) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.SetReceiveUnit, Adapter, Enable);
  AfterUnitSwitch(Adapter, status, HWL_EVENT_RECEIVE_UNIT);
  return status;
}

// ---- queues: the current-queue forms and the on-queue forms ---------------------------------------------
// The current-queue forms take the queue the module calls current and check
// no range; the on-queue forms refuse a queue not below the adapter's count
// (1 when the module keeps no queues).
HWL_STATUS HwlTransmitData(HwlAdapter* handle, void* packet, std::uint32_t length, std::uint32_t* flags) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.TransmitData, handle, HwlGetCurrentTxQueue(handle), packet, length, flags);
}

HWL_STATUS HwlTransmitDataOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Packet, std::uint32_t Length,
                                  std::uint32_t* Flags) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (!TransmitQueueInRange(Adapter, Queue)) return InvalidHandle();
  return _HwlCallEntry(Adapter->Operations.TransmitData, Adapter, Queue, Packet, Length, Flags);
}

HWL_STATUS HwlTransmitDataAndWait(HwlAdapter* handle, void* packet, std::uint32_t length, std::uint32_t timeout,
                                  std::uint32_t* flags) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.TransmitDataAndWait, handle, HwlGetCurrentTxQueue(handle), packet, length,
                   TransmitQueueTimeout(timeout), flags);
}

HWL_STATUS HwlTransmitDataAndWaitOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Packet,
                                         std::uint32_t Length, std::uint32_t Timeout, std::uint32_t* Flags) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (!TransmitQueueInRange(Adapter, Queue)) return InvalidHandle();
  return _HwlCallEntry(Adapter->Operations.TransmitDataAndWait, Adapter, Queue, Packet, Length,
                   TransmitQueueTimeout(Timeout), Flags);
}

HWL_STATUS HwlTransmitDataAndDescriptorAndWaitOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Packet,
                                                      std::uint32_t Length, std::uint32_t Timeout,
                                                      std::uint32_t* Flags, void* Descriptor) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (!TransmitQueueInRange(Adapter, Queue)) return InvalidHandle();
  return _HwlCallEntry(Adapter->Operations.TransmitDataAndDescriptorAndWaitOnQueue, Adapter, Queue, Packet, Length,
                   TransmitQueueTimeout(Timeout), Flags, Descriptor);
}

HWL_STATUS HwlTransmitDescriptor(HwlAdapter* handle, void* descriptor) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.TransmitDescriptor, handle, HwlGetCurrentTxQueue(handle), descriptor);
}

HWL_STATUS HwlTransmitDescriptorOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Descriptor) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (!TransmitQueueInRange(Adapter, Queue)) return InvalidHandle();
  return _HwlCallEntry(Adapter->Operations.TransmitDescriptor, Adapter, Queue, Descriptor);
}

HWL_STATUS HwlReceiveData(HwlAdapter* handle, void* buffer, std::uint32_t* length, std::uint32_t* flags) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.ReceiveData, handle, HwlGetCurrentRxQueue(handle), buffer, length, flags);
}

HWL_STATUS HwlReceiveDataOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Buffer, std::uint32_t* Length,
                                 std::uint32_t* Flags) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (!ReceiveQueueInRange(Adapter, Queue)) return InvalidHandle();
  return _HwlCallEntry(Adapter->Operations.ReceiveData, Adapter, Queue, Buffer, Length, Flags);
}

HWL_STATUS HwlReceiveDataAndDescriptor(HwlAdapter* handle, void* buffer, std::uint32_t* length,
                                       std::uint32_t* flags, void* descriptor) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.ReceiveDataAndDescriptor, handle, HwlGetCurrentRxQueue(handle), buffer,
                   length, flags, descriptor);
}

HWL_STATUS HwlReceiveDataAndDescriptorOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Buffer,
                                              std::uint32_t* Length, std::uint32_t* Flags, void* Descriptor) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (!ReceiveQueueInRange(Adapter, Queue)) return InvalidHandle();
  return _HwlCallEntry(Adapter->Operations.ReceiveDataAndDescriptor, Adapter, Queue, Buffer, Length, Flags, Descriptor);
}

HWL_STATUS HwlGetTransmitResourceCount(HwlAdapter* handle, std::uint32_t* count) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.GetTransmitResourceCount, handle, HwlGetCurrentTxQueue(handle), count);
}

HWL_STATUS HwlGetTransmitResourceCountOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, std::uint32_t* Count) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (!TransmitQueueInRange(Adapter, Queue)) return InvalidHandle();
  return _HwlCallEntry(Adapter->Operations.GetTransmitResourceCount, Adapter, Queue, Count);
}

HWL_STATUS HwlGetReceiveResourceCount(HwlAdapter* handle, std::uint32_t* count) {
  if (!IsHandleValid(handle) || count == nullptr) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(handle->Operations.GetReceiveResourceCount, handle, HwlGetCurrentRxQueue(handle), count);
}

HWL_STATUS HwlGetReceiveResourceCountOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, std::uint32_t* Count) {
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  if (Count == nullptr || !ReceiveQueueInRange(Adapter, Queue)) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.GetReceiveResourceCount, Adapter, Queue, Count);
}

HWL_STATUS HwlTransmitDataAndDescriptor(HwlAdapter* handle, void* packet, std::uint32_t length,
                                        std::uint32_t* flags, void* descriptor) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.TransmitDataAndDescriptor, handle, HwlGetCurrentTxQueue(handle), packet,
                   length, flags, descriptor);
}

HWL_STATUS HwlTransmitDataAndDescriptorOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Packet,
                                               std::uint32_t Length, std::uint32_t* Flags, void* Descriptor) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (!TransmitQueueInRange(Adapter, Queue)) return InvalidHandle();
  return _HwlCallEntry(Adapter->Operations.TransmitDataAndDescriptor, Adapter, Queue, Packet, Length, Flags,
                   Descriptor);
}

// ---- link -------------------------------------------------------------------------------------------
// The reset delay is waited whatever the reset answered, even without one.
HWL_STATUS HwlResetLink(HwlAdapter* Adapter, HwlLinkSettings* Settings, HwlLinkState* State) {
  HwlDebugPrint(kLinkEntryTrace, "Entering HwlResetLink\n");
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ResetLink, Adapter, Settings, State);
  if (Adapter->ResetDelay != 0) {
    HwlDebugPrint(kLinkTrace, "Delaying %d milliseconds requested by HwlSetResetDelay\n",
                  static_cast<int>(Adapter->ResetDelay));
    HwlDelayMilliseconds(Adapter->ResetDelay);
  }
  return status;
}

// ---- EEPROM words and checksums ------------------------------------------------------------------------
HWL_STATUS HwlReadEeprom16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t* Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadEeprom16, Adapter, Offset, Value);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kEepromTrace, "Read 0x%04x from word 0x%04x\n", *Value, Offset);
  } else {
    HwlDebugPrint(kEepromTrace, "Read from word %d failed code %08x %s", static_cast<int>(Offset), status,
                  _HwlStatusText(status));
  }
  return status;
}

HWL_STATUS HwlWriteEeprom16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t Value) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WriteEeprom16, Adapter, Offset, Value);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kEepromTrace, "Wrote 0x%04x to word %d\n", Value, static_cast<int>(Offset));
  } else {
    HwlDebugPrint(kEepromTrace, "Write to word %d failed code %08x %s", static_cast<int>(Offset), status,
                  _HwlStatusText(status));
  }
  return status;
}

HWL_STATUS HwlUpdateManageabilityCrcs(HwlAdapter* handle, std::uint16_t* image, std::uint32_t size) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.EvaluateManageabilityCrcs, handle, image, size, std::uint8_t{1});
}

HWL_STATUS HwlValidateManageabilityCrcs(HwlAdapter* handle, std::uint16_t* image, std::uint32_t size) {
  if (!IsHandleValid(handle)) return InvalidHandle();
  return _HwlCallEntry(handle->Operations.EvaluateManageabilityCrcs, handle, image, size, std::uint8_t{0});
}

HWL_STATUS HwlUpdateEepromChecksums(HwlAdapter* handle) {
  // The manageability words are refreshed where the module keeps them; the checksum's status is the answer.
  (void)HwlUpdateManageabilityCrcs(handle, nullptr, 0);
  return HwlUpdateEepromChecksum(handle);
}

// ---- the MAC address words (0-2, low byte first) -----------------------------------------------------
// Without the module's own operation, index 0 is read from and written to
// the EEPROM words; the first word that fails ends the access with its status.
HWL_STATUS HwlReadEepromMacAddress(HwlAdapter* Adapter, std::uint32_t Index, std::uint8_t* Address) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Address == nullptr) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadEepromMacAddress, Adapter, Index, Address);
  if (status != NotImplemented()) return status;
  if (Index == 1) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  if (Index != 0) return status;
  for (std::uint32_t word = 0; word < 3; ++word) {
    std::uint16_t value = 0;
    status = HwlReadEeprom16(Adapter, word, &value);
    if (status != HWL_SUCCESS) return status;
    Address[2 * word] = static_cast<std::uint8_t>(value);
    Address[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return status;
}

// The checksum is left as it was.
HWL_STATUS HwlWriteMacAddressToEeprom(HwlAdapter* Adapter, std::uint32_t Index, const std::uint8_t* Address) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Address == nullptr) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WriteMacAddressToEeprom, Adapter, Index, Address);
  if (status != NotImplemented() || Index != 0) return status;
  for (std::uint32_t word = 0; word < 3; ++word) {
    const auto value = static_cast<std::uint16_t>(Address[2 * word] | Address[2 * word + 1] << 8);
    status = HwlWriteEeprom16(Adapter, word, value);
    if (status != HWL_SUCCESS) return status;
  }
  return status;
}

// ---- LAN function, queue records and the current queue -------------------------------------------------
std::uint32_t HwlGetLanFunction(HwlAdapter* Adapter) {
  if (!IsHandleValid(Adapter)) return 0;
  const auto entry = Adapter->Operations.GetLanFunction;
  if (entry == nullptr) return (Adapter->Location.packed >> 13) & 0x7;  // the PCI function
  return entry(Adapter);
}

// Without per-queue records, queue 0 is the current queue.
HWL_STATUS HwlGetRxQueueInfoOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Info) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Info == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.GetRxQueueInfoOnQueue, Adapter, Queue, Info);
  if (status == NotImplemented() && Queue == 0) return HwlGetRxQueueInfo(Adapter, Info);
  return status;
}

HWL_STATUS HwlGetTxQueueInfoOnQueue(HwlAdapter* Adapter, std::uint32_t Queue, void* Info) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Info == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.GetTxQueueInfoOnQueue, Adapter, Queue, Info);
  if (status == NotImplemented() && Queue == 0) return HwlGetTxQueueInfo(Adapter, Info);
  return status;
}

// An adapter without queue operations always has queue 0 current.
HWL_STATUS HwlSetCurrentTxQueue(HwlAdapter* Adapter, std::uint32_t Queue) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.SetCurrentTxQueue, Adapter, Queue);
  return status == NotImplemented() && Queue == 0 ? HWL_SUCCESS : status;
}

HWL_STATUS HwlSetCurrentRxQueue(HwlAdapter* Adapter, std::uint32_t Queue) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.SetCurrentRxQueue, Adapter, Queue);
  return status == NotImplemented() && Queue == 0 ? HWL_SUCCESS : status;
}

// ---- LED -------------------------------------------------------------------------------------------------
// Without the module's blink, the LED is toggled through the plain LED
// operation: off on even steps, on on odd ones, one interval each, and off
// at the end.
HWL_STATUS HwlBlinkLed(HwlAdapter* Adapter, std::uint32_t Seconds, std::uint32_t Interval) {
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = _HwlCallEntry(Adapter->Operations.BlinkLed, Adapter, Seconds, Interval);
  if (status != NotImplemented()) return status;
  if (Seconds != 0 && Interval != 0) {
    const std::uint64_t total_ms = std::uint64_t{Seconds} * 1000;  // 32 bits wrap above 4294967 s
    std::uint32_t step = 0;
    for (std::uint64_t elapsed_ms = 0; elapsed_ms < total_ms; elapsed_ms += Interval, ++step) {
      // The blink is shown, not answered: the answer says it ran.
      (void)HwlSetLed(Adapter, static_cast<std::uint8_t>(step & 1));
      HwlDelayMilliseconds(Interval);
    }
    status = HWL_SUCCESS;
  }
  (void)HwlSetLed(Adapter, 0);
  return status;
}

// ---- packets ---------------------------------------------------------------------------------------------
HWL_STATUS HwlGetMaxPacketSize(HwlAdapter* Adapter, std::uint32_t* Size) {
  if (!IsHandleValid(Adapter) || Size == nullptr) return InvalidHandle();
  // The module refreshes the record's field; its status does not count.
  if (Adapter->Operations.GetMaxPacketSize != nullptr) Adapter->Operations.GetMaxPacketSize(Adapter, Size);
  *Size = Adapter->MaxPacketSize;
  return HWL_SUCCESS;
}

HWL_STATUS HwlLoadPackets(HwlAdapter* Adapter, std::uint32_t Queue, const void* Data, std::uint32_t Total,
                          std::uint32_t PacketSize, std::uint32_t* Count) {
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  if (Data == nullptr || Count == nullptr || Total == 0 || PacketSize == 0 || Total < PacketSize ||
      Total % PacketSize != 0 || !TransmitQueueInRange(Adapter, Queue)) {
    return HWL_INVALID_PARAMETER;
  }
  std::uint32_t largest = 0;
  // It answers the record's field whatever the module says.
  (void)HwlGetMaxPacketSize(Adapter, &largest);
  if (PacketSize > largest) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.LoadPackets, Adapter, Queue, Data, Total, PacketSize, Count);
}

HWL_STATUS HwlTransmitLoadedPackets(HwlAdapter* Adapter, std::uint32_t Queue, std::uint32_t First,
                                    std::uint32_t Second, std::uint32_t Third, std::uint32_t* Count) {
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  if (Count == nullptr || !TransmitQueueInRange(Adapter, Queue)) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.TransmitLoadedPackets, Adapter, Queue, First, Second, Third, Count);
}

// ---- interrupts and the hardware record --------------------------------------------------------------------
// A module without the information answers with every out zeroed.
HWL_STATUS HwlGetMsixInfo(HwlAdapter* Adapter, std::uint32_t* VectorMask, std::uint64_t* Bar,
                          std::uint32_t* TableOffset, std::uint32_t* CapabilityOffset, std::uint8_t* Present) {
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  if (VectorMask == nullptr || Bar == nullptr || TableOffset == nullptr || CapabilityOffset == nullptr ||
      Present == nullptr) {
    return HWL_INVALID_PARAMETER;
  }
  const HWL_STATUS status =
      _HwlCallEntry(Adapter->Operations.GetMsixInfo, Adapter, VectorMask, Bar, TableOffset, CapabilityOffset, Present);
  if (status == NotImplemented()) {
    *VectorMask = 0;
    *Bar = 0;
    *TableOffset = 0;
    *CapabilityOffset = 0;
    *Present = 0;
  }
  return status;
}

HWL_STATUS HwlGetMsiInfo(HwlAdapter* Adapter, std::uint32_t* Value, std::uint8_t* Present) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Value == nullptr || Present == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.GetMsiInfo, Adapter, Value, Present);
  if (status == NotImplemented()) {
    *Value = 0;
    *Present = 0;
  }
  return status;
}

HWL_STATUS HwlGetHardwareInfoRecord(HwlAdapter* Adapter, void* Record) {
  if (!IsHandleValid(Adapter) || Record == nullptr) return HWL_INVALID_PARAMETER;
  std::memset(Record, 0, sizeof(HwlHardwareInfo));
  return _HwlCallEntry(Adapter->Operations.GetHardwareInfoRecord, Adapter, Record);
}

// ---- DCB ----------------------------------------------------------------------------------------------------
// A DCB mode change replaces the whole enabled-feature mask: DCB alone in
// mode 1, nothing otherwise.
HWL_STATUS HwlSetDcbMode(HwlAdapter* Adapter, std::uint8_t Mode, std::uint32_t Word) {
  if (!IsHandleValid(Adapter) || Word == 0) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.SetDcbMode, Adapter, Mode, Word);
  // The mode is set; the enabled features follow it as far as the module lets them.
  if (status == HWL_SUCCESS) (void)HwlSetEnabledFeatures(Adapter, Mode == 1 ? kDcbFeature : 0);
  return status;
}

// ---- queue layout -------------------------------------------------------------------------------------------
// Each out the caller gives reads 1 unless the module says otherwise.
std::uint32_t HwlGetQueueLayout(HwlAdapter* Adapter, std::uint32_t* First, std::uint32_t* Second,
                                std::uint8_t* Third) {
  if (!IsHandleValid(Adapter)) return 0;
  if (First != nullptr) *First = 1;
  if (Second != nullptr) *Second = 1;
  if (Third != nullptr) *Third = 1;
  const auto entry = Adapter->Operations.GetQueueLayout;
  return entry != nullptr ? entry(Adapter, First, Second, Third) : 0;
}

// ---- firmware -------------------------------------------------------------------------------------------------
HWL_STATUS HwlLoadFirmware(HwlAdapter* Adapter, const void* Image, std::uint32_t Size) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Image == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.LoadFirmware, Adapter, Image, Size);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kFirmwareTrace, "Firmware loaded successfully.");
  } else {
    HwlDebugPrint(kFirmwareFailureTrace, "Firmware load failed with status code %d: %s", static_cast<int>(status),
                  _HwlStatusText(status));
  }
  return status;
}
