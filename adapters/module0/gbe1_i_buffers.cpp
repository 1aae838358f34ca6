// The gigabit module's diagnostic windows on the on-chip memories: the
// packet buffer (receive and transmit FIFO memory) in its four layouts, and
// the secondary buffer of the later generations.
#include "gbe1_i_buffers.h"
#include "gbe1_context.h"
#include "gbe1_i_fifo.h"
#include "hwl_status.h"

namespace {

constexpr std::uint32_t kPacketBufferWindow = 0x10000;  // the buffer itself, or a 4 KB page of it (pellam)
constexpr std::uint32_t kPacketBufferPage = 0x3400;     // pellam: the page the window shows
constexpr std::uint32_t kPageBytes = 4096;
constexpr std::uint32_t kLineAddress = 0x3100;  // line address, region, read request (30), write commit (31)
constexpr std::uint32_t kLineData = 0x3110;     // the line's four dwords, 0x3110-0x311C
constexpr std::uint32_t kLineRead = 0x40000000;
constexpr std::uint32_t kLineWrite = 0x80000000;
constexpr std::uint32_t kReceiveRegions = 0x2404;
constexpr std::uint32_t kTransmitRegions = 0x3404;
constexpr std::uint32_t kThirdRegions = 0x3004;
constexpr std::uint32_t kPassThroughControl = 0x5B30;

constexpr std::uint32_t kLineMask = ~std::uint32_t{0xF};

std::uint32_t DataRegister(std::uint32_t dword) { return kLineData + (dword & 3) * 4; }

std::uint32_t ReadOr0(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return 0;
  return value;
}

// A dword of a buffer of `bytes` bytes; compared in dwords so that no offset
// wraps past the test.
bool Inside(std::uint32_t dword, std::uint32_t bytes) { return dword < bytes / 4; }

// Reads or writes one dword through the line window: address word first
// (with the read request), then the data register; a write then commits
// the line.
HWL_STATUS LineAccess(HwlAdapter* adapter, std::uint32_t address, std::uint32_t dword, std::uint32_t* value,
                      bool write) {
  HWL_STATUS status = HwlWriteMacRegister32(adapter, kLineAddress, address | kLineRead);
  if (status != HWL_SUCCESS) return status;
  if (!write) return HwlReadMacRegister32(adapter, DataRegister(dword), value);
  status = HwlWriteMacRegister32(adapter, DataRegister(dword), *value);
  if (status != HWL_SUCCESS) return status;
  return HwlWriteMacRegister32(adapter, kLineAddress, address | kLineWrite);
}

// ---- before the later server family, calbrin aside ----------------------------------------
HWL_STATUS SplitAccess(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value, bool write) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || value == nullptr) return 1;
  if (!Inside(dword, _HwlGbe1GetPacketBufferSize(adapter))) return 1;
  const std::uint32_t byte = dword * 4;
  if (Gbe1MacCode(adapter) != GBE1_CODE_PELLAM) {
    const std::uint32_t offset = kPacketBufferWindow + byte;
    return write ? HwlWriteMacRegister32(adapter, offset, *value) : HwlReadMacRegister32(adapter, offset, value);
  }
  const std::uint32_t page = byte / kPageBytes;
  HWL_STATUS status = HwlWriteMacRegister32(adapter, kPacketBufferPage, page);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t offset = kPacketBufferWindow + byte % kPageBytes;
  if (!write) return HwlReadMacRegister32(adapter, offset, value);
  // The page takes whole 16-byte lines: the other three dwords go back as read.
  const std::uint32_t line = offset & kLineMask;
  std::uint32_t dwords[4] = {};
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (line + i * 4 == offset) continue;
    status = HwlReadMacRegister32(adapter, line + i * 4, &dwords[i]);
    if (status != HWL_SUCCESS) return status;
  }
  dwords[(offset - line) / 4] = *value;
  for (std::uint32_t i = 0; i < 4; ++i) {
    status = HwlWriteMacRegister32(adapter, line + i * 4, dwords[i]);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// ---- calbrin ------------------------------------------------------------------------------------
struct CalbrinRegions {
  std::uint32_t bytes[3];
};
std::uint32_t TwoFields(std::uint32_t value, std::uint32_t mask) { return (value & mask) + ((value >> 16) & mask); }
CalbrinRegions ReadCalbrinRegions(HwlAdapter* adapter) {
  return {.bytes = {TwoFields(ReadOr0(adapter, kReceiveRegions), 0x7F) * 1024,
                    TwoFields(ReadOr0(adapter, kTransmitRegions), 0x3F) * 1024,
                    TwoFields(ReadOr0(adapter, kThirdRegions), 0x1F) * 1024}};
}

HWL_STATUS CalbrinAccess(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value, bool write) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || value == nullptr) return 1;
  const CalbrinRegions r = ReadCalbrinRegions(adapter);
  if (!Inside(dword, r.bytes[0] + r.bytes[1] + r.bytes[2])) return 1;
  const std::uint32_t byte = dword * 4;
  std::uint32_t region = 2;
  std::uint32_t relative = byte - (r.bytes[0] + r.bytes[1]);  // the third region keeps its low bits
  if (byte < r.bytes[0]) {
    region = 0;
    relative = byte & kLineMask;
  } else if (byte < r.bytes[0] + r.bytes[1]) {
    region = 1;
    relative = (byte - r.bytes[0]) & kLineMask;
  }
  return LineAccess(adapter, (region << 19) | (relative & 0xFFFF), dword, value, write);
}

// ---- trevant to wexley ------------------------------------------------------------------------------
struct SizeCode {
  std::uint32_t receive;
  std::uint32_t transmit;
};
constexpr SizeCode kSizeCodes[] = {
    {.receive = 0x9000, .transmit = 0x5000},    // 0
    {.receive = 0x12000, .transmit = 0xA000},   // 1
    {.receive = 0x24000, .transmit = 0x14000},  // 2
    {.receive = 0x400, .transmit = 0x400},      // 3
    {.receive = 0x800, .transmit = 0x800},      // 4
    {.receive = 0x1000, .transmit = 0x1000},    // 5
    {.receive = 0x2000, .transmit = 0x2000},    // 6
    {.receive = 0x4000, .transmit = 0x4000},    // 7
    {.receive = 0x8C00, .transmit = 0x4C00},    // 8
    {.receive = 0x11800, .transmit = 0x9800},   // 9
    {.receive = 0x23000, .transmit = 0x13000},  // 10
};
constexpr std::uint32_t kSizeCodeCount = sizeof(kSizeCodes) / sizeof(kSizeCodes[0]);

std::uint32_t TrevantReceiveBytes(HwlAdapter* adapter) {
  const std::uint32_t code = ReadOr0(adapter, kReceiveRegions);
  return code < kSizeCodeCount ? kSizeCodes[code].receive : 0;
}
std::uint32_t TrevantTransmitBytes(HwlAdapter* adapter) {
  const std::uint32_t code = ReadOr0(adapter, kTransmitRegions);
  return code < kSizeCodeCount ? kSizeCodes[code].transmit : 0;
}

// The buffers the four ports' manageability reserves: the EEPROM word of
// each port names a receive size code, counted when its bit in 0x5B30 is set.
struct ReservedEntry {
  std::uint32_t word;
  std::uint32_t enable;
};
constexpr ReservedEntry kReservedEntries[] = {
    {.word = 0x13, .enable = 1u << 2},
    {.word = 0x93, .enable = 1u << 8},
    {.word = 0xD3, .enable = 1u << 12},
    {.word = 0x113, .enable = 1u << 16},
};
std::uint32_t TrevantReservedBytes(HwlAdapter* adapter) {
  const std::uint32_t enabled = ReadOr0(adapter, kPassThroughControl);
  std::uint32_t total = 0;
  for (const ReservedEntry& entry : kReservedEntries) {
    if ((enabled & entry.enable) == 0) continue;
    std::uint16_t word = 0;
    if (HwlReadEeprom16(adapter, entry.word, &word) != HWL_SUCCESS) continue;  // an unread entry reserves nothing
    const std::uint32_t code = (word >> 8) & 0xF;
    if (code < kSizeCodeCount) total += kSizeCodes[code].receive;
  }
  return total;
}

// The command word of a line: its address (18 bits) and the region bit, 0
// receive, 1 transmit.
std::uint32_t TrevantCommand(std::uint32_t address, std::uint32_t region) {
  return (address & 0x3FFFF) | ((region & 1) << 19);
}

// ---- the integrated-NVM parts -----------------------------------------------------------------------
struct FennickRegions {
  std::uint32_t bytes[4];
  std::uint32_t total() const { return bytes[0] + bytes[1] + bytes[2] + bytes[3]; }
};
FennickRegions ReadFennickRegions(HwlAdapter* adapter) {
  const std::uint32_t receive = ReadOr0(adapter, kReceiveRegions);
  const std::uint32_t transmit = ReadOr0(adapter, kTransmitRegions);
  const std::uint32_t third = (transmit & 0x3F) + ((transmit >> 6) & 0x3F) + ((transmit >> 12) & 0x3F) +
                              ((transmit >> 18) & 0x3F);
  return {.bytes = {(receive & 0x3F) * 1024, ((receive >> 6) & 0x3F) * 1024, third * 1024,
                    ((transmit >> 24) & 0x3F) * 1024}};
}

HWL_STATUS FennickAccess(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value, bool write,
                         bool checked) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || value == nullptr) return 1;
  if (checked && !Inside(dword, ReadFennickRegions(adapter).total())) return 1;
  return LineAccess(adapter, (dword * 4) & 0x3FFF0, dword, value, write);
}

// ---- secondary buffer ---------------------------------------------------------------------------------
constexpr std::uint32_t kSecondaryPage[2] = {0x25FC, 0x35FC};  // receive part, transmit part
constexpr std::uint32_t kSecondaryData[2] = {0x6000, 0x7000};
constexpr std::uint32_t kSecondaryPageDwords = 1024;
constexpr std::uint32_t kSecondaryPortDwords = 0x300;  // the later server family: each port's share

struct SecondaryRow {
  std::uint32_t first;  // MAC codes
  std::uint32_t last;
  std::uint32_t receive_per_queue;
  std::uint32_t transmit_per_queue;
};
constexpr SecondaryRow kSecondaryRows[] = {
    {.first = GBE1_CODE_PELLAM, .last = GBE1_CODE_PELLAM, .receive_per_queue = 1024, .transmit_per_queue = 1024},
    {.first = GBE1_CODE_CALBRIN, .last = GBE1_CODE_CALBRIN, .receive_per_queue = 512, .transmit_per_queue = 512},
    {.first = GBE1_CODE_TREVANT, .last = 0xFFFF, .receive_per_queue = 256, .transmit_per_queue = 384},
};

struct SecondaryParts {
  std::uint32_t receive;  // bytes
  std::uint32_t total;
};
SecondaryParts SecondaryPartsOf(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  const HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  for (const SecondaryRow& row : kSecondaryRows) {
    if (code < row.first || code > row.last) continue;
    const std::uint32_t receive = row.receive_per_queue * context->rx_queue_count;
    return {.receive = receive, .total = receive + row.transmit_per_queue * context->tx_queue_count};
  }
  return {.receive = 0, .total = 0};
}

}  // namespace

// ---- the split register's layout ------------------------------------------------------------------------
HWL_STATUS _HwlGbe1GetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind, std::uint32_t* start,
                                        std::uint32_t* end) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || start == nullptr || end == nullptr) return 1;
  const std::uint32_t receive = _HwlGbe1GetPacketBufferReceiveBytes(adapter);
  if (kind == 0) {
    *start = 0;
    *end = receive / 4;
  } else {
    *start = receive / 4;
    *end = (receive + _HwlGbe1GetPacketBufferTransmitBytes(adapter)) / 4;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1ReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  return SplitAccess(adapter, dword, value, false);
}

HWL_STATUS _HwlGbe1WritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value) {
  return SplitAccess(adapter, dword, &value, true);
}

// ---- calbrin ----------------------------------------------------------------------------------------
std::uint32_t _HwlCalbrinGetPacketBufferSize(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  const CalbrinRegions r = ReadCalbrinRegions(adapter);
  return r.bytes[0] + r.bytes[1] + r.bytes[2];
}

HWL_STATUS _HwlCalbrinGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind, std::uint32_t* start,
                                           std::uint32_t* end) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || start == nullptr || end == nullptr) return 1;
  const CalbrinRegions r = ReadCalbrinRegions(adapter);
  std::uint32_t first = r.bytes[0];
  std::uint32_t last = r.bytes[0] + r.bytes[1];
  if (kind == 0) {
    first = 0;
    last = r.bytes[0];
  } else if (kind == 2) {
    first = r.bytes[0] + r.bytes[1];
    last = first + r.bytes[2];
  }
  *start = first / 4;
  *end = last / 4;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlCalbrinReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  return CalbrinAccess(adapter, dword, value, false);
}

HWL_STATUS _HwlCalbrinWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value) {
  return CalbrinAccess(adapter, dword, &value, true);
}

// ---- trevant to wexley ----------------------------------------------------------------------------------
std::uint32_t _HwlTrevantGetPacketBufferSize(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  return TrevantReceiveBytes(adapter) + TrevantTransmitBytes(adapter);
}

HWL_STATUS _HwlTrevantGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t region, std::uint32_t* start,
                                           std::uint32_t* end) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || start == nullptr || end == nullptr) return 1;
  const std::uint32_t receive = TrevantReceiveBytes(adapter) / 4;
  if (region == 0) {
    *start = 0;
    *end = receive;
  } else if (region == 4) {
    *start = TrevantReservedBytes(adapter) / 4;
    *end = 0x9200;
  } else {
    *start = receive;
    *end = receive + TrevantTransmitBytes(adapter) / 4;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlTrevantReadPacketBufferRegion32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t region,
                                               std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || value == nullptr) return 1;
  const std::uint32_t receive = TrevantReceiveBytes(adapter);
  const std::uint32_t transmit = TrevantTransmitBytes(adapter);
  if (!Inside(dword, receive + transmit)) return 1;
  const std::uint32_t byte = dword * 4;
  const std::uint32_t function = HwlGetLanFunction(adapter);
  std::uint32_t address = 0;
  std::uint32_t bit = 1;  // any region but 0 and 4 is the transmit side
  if (region == 0) {
    address = (byte & kLineMask) + receive * function;
    bit = 0;
  } else if (region == 4) {
    address = byte & kLineMask;
    bit = 0;
  } else {
    address = ((byte - receive) & kLineMask) + transmit * function;
  }
  const HWL_STATUS status = HwlWriteMacRegister32(adapter, kLineAddress, TrevantCommand(address, bit) | kLineRead);
  if (status != HWL_SUCCESS) return status;
  return HwlReadMacRegister32(adapter, DataRegister(dword), value);
}

HWL_STATUS _HwlTrevantReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 1;
  const std::uint32_t region = Inside(dword, TrevantReceiveBytes(adapter)) ? 0 : 1;
  return _HwlTrevantReadPacketBufferRegion32(adapter, dword, region, value);
}

HWL_STATUS _HwlTrevantWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 1;
  const std::uint32_t receive = TrevantReceiveBytes(adapter);
  const std::uint32_t transmit = TrevantTransmitBytes(adapter);
  if (!Inside(dword, receive + transmit)) return 1;
  const std::uint32_t byte = dword * 4;
  const std::uint32_t function = Gbe1Hw(adapter)->bus.func;
  const bool receive_side = Inside(dword, receive);
  const std::uint32_t address =
      receive_side ? (byte & kLineMask) + receive * function : ((byte - receive) & kLineMask) + transmit * function;
  return LineAccess(adapter, TrevantCommand(address, receive_side ? 0 : 1), dword, &value, true);
}

// ---- the integrated-NVM parts ---------------------------------------------------------------------------
std::uint32_t _HwlFennickGetPacketBufferSize(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  return ReadFennickRegions(adapter).total();
}

HWL_STATUS _HwlFennickGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind, std::uint32_t* start,
                                           std::uint32_t* end) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || start == nullptr || end == nullptr) return 1;
  const FennickRegions r = ReadFennickRegions(adapter);
  const std::uint32_t bounds[5] = {0, r.bytes[0], r.bytes[0] + r.bytes[1], r.bytes[0] + r.bytes[1] + r.bytes[2],
                                   r.total()};
  // The region each kind names, by its index in the bounds.
  std::uint32_t first = 4;
  if (kind == 0) first = 0;
  if (kind == 4) first = 1;
  if (kind == 1) first = 2;
  if (kind == 3) first = 3;
  *start = bounds[first] / 4;
  *end = bounds[first == 4 ? 4 : first + 1] / 4;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFennickReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  return FennickAccess(adapter, dword, value, false, true);
}

HWL_STATUS _HwlFennickWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value) {
  return FennickAccess(adapter, dword, &value, true, true);
}

HWL_STATUS _HwlFennickReadPacketBufferRegion32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t region,
                                               std::uint32_t* value) {
  (void)region;  // one address space for every region
  return FennickAccess(adapter, dword, value, false, false);
}

// ---- secondary buffer ---------------------------------------------------------------------------------
std::uint32_t HwlGbe1GetSecondaryBufferSize(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  return SecondaryPartsOf(adapter).total;
}

HWL_STATUS HwlGbe1GetSecondaryBufferRange(HwlAdapter* adapter, std::uint32_t part, std::uint32_t* start,
                                          std::uint32_t* end) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (start == nullptr || end == nullptr) return 1;
  const SecondaryParts parts = SecondaryPartsOf(adapter);
  if (parts.total == 0) return HwlStatus(kHwlNotImplemented);
  *start = part == 0 ? 0 : parts.receive / 4;
  *end = part == 0 ? parts.receive / 4 : parts.total / 4;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ReadSecondaryBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || value == nullptr) return 1;
  if (!Inside(dword, HwlGbe1GetSecondaryBufferSize(adapter))) return 1;
  std::uint32_t start = 0;
  std::uint32_t receive_end = 0;
  HWL_STATUS status = HwlGbe1GetSecondaryBufferRange(adapter, 0, &start, &receive_end);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t part = dword < receive_end ? 0 : 1;
  std::uint32_t page = 0;
  status = HwlReadMacRegister32(adapter, kSecondaryPage[part], &page);
  if (status != HWL_SUCCESS) return status;
  page &= ~std::uint32_t{3};
  std::uint32_t d = part == 0 ? dword : dword - receive_end;
  if (Gbe1IsLaterServer(Gbe1MacCode(adapter))) d += kSecondaryPortDwords * HwlGetLanFunction(adapter);
  status = HwlWriteMacRegister32(adapter, kSecondaryPage[part], page | d / kSecondaryPageDwords);
  if (status != HWL_SUCCESS) return status;
  return HwlReadMacRegister32(adapter, kSecondaryData[part] + 4 * (d % kSecondaryPageDwords), value);
}
