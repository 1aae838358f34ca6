// The command unit and the configuration byte map.
#include "fe100_i_command.h"

#include <cstring>

#include "fe100_i_registers.h"
#include "fe100_polls.h"
#include "fe100_txrx_cbs.h"
#include "hwl_status.h"

namespace {

void ReadCb(const Fe100CbRingEntry* entry, Fe100Cb* cb) { (void)HwlCopyFromMappedMemory(cb, entry->cb, sizeof(*cb)); }
void WriteCb(const Fe100CbRingEntry* entry, const Fe100Cb* cb) {
  (void)HwlCopyToMappedMemory(entry->cb, cb, sizeof(*cb));
}

bool CommandUnitIdle(HwlAdapter* adapter) {
  return (_HwlFe100Csr8(adapter, FE100_CSR_STATUS) & FE100_CU_STATUS_MASK) == 0;
}

}  // namespace

HWL_STATUS _HwlFe100IssueCsrCommand(HwlAdapter* adapter, std::uint8_t command, std::uint32_t pointer) {
  bool accepted = false;
  for (std::uint32_t poll = 0; poll < gFe100Polls.CommandAccepted; ++poll) {
    if (_HwlFe100Csr8(adapter, FE100_CSR_COMMAND) == 0) {
      accepted = true;
      break;
    }
    HwlDelayMicroseconds(5);
  }
  if (!accepted) {
    HwlDebugPrint(FE100_TRACE, "Command failed and timed out (this should not happen)\n");
    return HwlStatus(kHwlTimeoutError);
  }
  if (pointer != 0) _HwlFe100SetCsr32(adapter, FE100_CSR_POINTER, pointer);
  _HwlFe100SetCsr8(adapter, FE100_CSR_COMMAND, command);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100IssueFirstCb(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  Fe100CbRingEntry* entry = context->cb_send;
  if (entry == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t free_cbs = _HwlFe100CountFreeCbs(adapter);
  if (free_cbs < 2) {
    HwlDebugPrint(FE100_TRACE, "_HwlFe100ExecuteCb: ResourceCount = %d\n", free_cbs);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  static Fe100Cb cb;  // one thread drives an adapter; a 2 KB block stays off the stack
  ReadCb(entry, &cb);
  cb.command = FE100_CB_SUSPEND | FE100_CB_NOP;
  WriteCb(entry, &cb);
  const HWL_STATUS status =
      _HwlFe100IssueCsrCommand(adapter, FE100_CU_START, static_cast<std::uint32_t>(entry->physical));
  if (status != HWL_SUCCESS) return status;
  context->cb_send = entry->next;
  context->command_running = 1;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100ExecuteCb(HwlAdapter* adapter, const void* data, std::uint32_t length, Fe100Fill fill) {
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->command_running == 0) {
    HwlDebugPrint(FE100_TRACE, "_HwlFe100ExecuteCb: Command issued when cmd unit not running\n");
    return HwlStatus(kHwlAdapterStartRequiredForThisOperation);
  }
  Fe100CbRingEntry* entry = context->cb_send;
  const bool transmit = fill == _HwlFe100FillTransmitCb;
  const std::uint32_t free_cbs = entry == nullptr ? 0 : _HwlFe100CountFreeCbs(adapter);
  if (free_cbs <= (transmit ? 2u : 1u)) {
    if (!transmit) HwlDebugPrint(FE100_TRACE, "_HwlFe100ExecuteCb: No resources - ResourceCount = %d\n", free_cbs);
    return HwlStatus(kHwlResourceIsUnavailable);
  }
  static Fe100Cb cb;  // one thread drives an adapter; a 2 KB block stays off the stack
  entry->byte_count = 0;
  ReadCb(entry, &cb);
  const HWL_STATUS filled = fill(adapter, &cb, data, length);
  cb.command |= FE100_CB_SUSPEND;
  WriteCb(entry, &cb);

  // The CB before it suspended the unit last; it lets the unit go on.
  Fe100Cb* previous = &cb;
  ReadCb(entry->previous, previous);
  previous->command &= static_cast<std::uint16_t>(~FE100_CB_SUSPEND);
  WriteCb(entry->previous, previous);

  const HWL_STATUS resumed = _HwlFe100IssueCsrCommand(adapter, FE100_CU_RESUME, 0);
  context->cb_send = entry->next;
  return resumed == HWL_SUCCESS ? filled : resumed;
}

HWL_STATUS _HwlFe100FillSetupAddressCb(HwlAdapter*, Fe100Cb* cb, const void* data, std::uint32_t length) {
  cb->command = FE100_CB_ADDRESS_SETUP;
  // Parameters of the non-transmit commands start at offset 8.
  if (data != nullptr) std::memcpy(&cb->tbd_address, data, length < 6 ? length : 6);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100FillConfigureCb(HwlAdapter* adapter, Fe100Cb* cb, const void*, std::uint32_t) {
  Fe100Context* context = Fe100Ctx(adapter);
  cb->command = FE100_CB_CONFIGURE;
  std::memcpy(&cb->tbd_address, context->map, FE100_MAP_BYTES);
  context->pause_time = static_cast<std::uint16_t>(context->map[16] | context->map[17] << 8);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100FillEndOfListCb(HwlAdapter*, Fe100Cb* cb, const void*, std::uint32_t) {
  cb->command = FE100_CB_END_OF_LIST;
  return HWL_SUCCESS;
}

void _HwlFe100SetDefaultConfigurationByteMap(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  std::uint8_t* map = context->map;
  const std::uint8_t kept = map[0] & 0xC0;
  std::memset(map, 0, FE100_MAP_BYTES);
  map[0] = kept | (adapter->MacType < FE100_MAC_TYPE_THRESHOLD ? 22 : 24);
  map[1] = 0x08;
  map[6] = 0x32;
  map[7] = 0x07;
  map[8] = 0x01;
  map[10] = 0x2B;
  map[12] = 0x60;
  map[14] = 0xF2;
  map[15] = 0x49;
  map[16] = 0x00;
  map[17] = 0x40;
  map[18] = 0xF2;
  map[19] = 0x80;
  map[20] = 0x3F;
  map[21] = 0x05;
}

void _HwlFe100PrintConfigurationByteMap(HwlAdapter* adapter) {
  if ((HwlGetDebugMask() & (0x800 | 0x1000)) == 0) return;
  const std::uint8_t* map = Fe100Ctx(adapter)->map;
  HwlDebugPrint(FE100_TRACE_MAP, "Printing configuration byte map\n");
  for (std::uint32_t row = 0; row < FE100_MAP_BYTES; row += 8) {
    HwlDebugPrint(FE100_TRACE_MAP, "0x%02X: %02X %02X %02X %02X %02X %02X %02X %02X \n", row, map[row], map[row + 1],
                  map[row + 2], map[row + 3], map[row + 4], map[row + 5], map[row + 6], map[row + 7]);
  }
}

HWL_STATUS _HwlFe100GetConfigurationByteMap(HwlAdapter* adapter, std::uint8_t* map, std::uint32_t* length) {
  if (length == nullptr) return 1;
  if (*length < FE100_MAP_BYTES) {
    *length = FE100_MAP_BYTES;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  if (map == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::memcpy(map, Fe100Ctx(adapter)->map, FE100_MAP_BYTES);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100SetConfigurationByteMap(HwlAdapter* adapter, std::uint8_t* map, std::uint32_t* length) {
  if (length == nullptr) return 1;
  if (*length < FE100_MAP_BYTES) {
    *length = FE100_MAP_BYTES;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  if (map == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::memcpy(Fe100Ctx(adapter)->map, map, FE100_MAP_BYTES);
  HwlDebugPrint(FE100_TRACE, "_HwlFe100SetConfigurationByteMap: issuing configure command\n");
  return _HwlFe100ExecuteCb(adapter, nullptr, 0, _HwlFe100FillConfigureCb);
}

HWL_STATUS _HwlFe100GetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* value) {
  if (value == nullptr) return 1;
  *value = Fe100Ctx(adapter)->pause_time;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100SetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t value) {
  // Into the map as well, so the next configure sends it and the getter then answers it.
  Fe100Context* context = Fe100Ctx(adapter);
  context->pause_low = static_cast<std::uint8_t>(value);
  context->pause_high = static_cast<std::uint8_t>(value >> 8);
  context->map[16] = context->pause_low;
  context->map[17] = context->pause_high;
  return HWL_SUCCESS;
}

namespace {

void ChangeGeneralControlFlag(HwlAdapter* adapter, bool set) {
  const std::uint8_t control = _HwlFe100Csr8(adapter, FE100_CSR_GENERAL_CONTROL);
  if (((control & 0x04) != 0) == set) return;
  for (std::uint32_t wait = 0; wait < gFe100Polls.GeneralControl && !CommandUnitIdle(adapter); ++wait) {
    HwlDelayMicroseconds(100);
  }
  _HwlFe100SetCsr8(adapter, FE100_CSR_GENERAL_CONTROL,
                   set ? control | 0x04 : static_cast<std::uint8_t>(control & ~0x04));
}

}  // namespace

void _HwlFe100SetGeneralControlFlag(HwlAdapter* adapter) { ChangeGeneralControlFlag(adapter, true); }
void _HwlFe100ClearGeneralControlFlag(HwlAdapter* adapter) { ChangeGeneralControlFlag(adapter, false); }

bool _HwlFe100WaitGeneralStatus(HwlAdapter* adapter) {
  for (std::uint32_t poll = 0; poll < gFe100Polls.GeneralStatus; ++poll) {
    if ((_HwlFe100Csr8(adapter, FE100_CSR_GENERAL_STATUS) & 0x40) != 0) return true;
    HwlDelayMicroseconds(10);
  }
  return false;
}

bool _HwlFe100IsInterruptPending(HwlAdapter* adapter) {
  HwlDelayMicroseconds(20);
  return _HwlFe100Csr8(adapter, FE100_CSR_EVENTS) != 0;
}
