// The 10-gigabit transmit offloads in descriptors: segmentation, SCTP CRC,
// checksums, link security or IPsec, time stamps, congestion notification
// and FCoE CRC, from the enabled features and the transmit offload record.
#include <cstring>

#include "hwl_features.h"
#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_txrx_offload.h"
#include "lan10g_txrx_queues.h"

namespace {

constexpr HWL_DEBUG_MASK kTransmitTrace = 0x8;
constexpr HWL_DEBUG_MASK kDescriptorTrace = 0x20;

// Enabled-feature bits.
constexpr std::uint32_t kFeatureIpChecksum = 0x1;
constexpr std::uint32_t kFeatureTcpChecksum = 0x4;
constexpr std::uint32_t kFeatureUdpChecksum = 0x8;
constexpr std::uint32_t kFeatureSegmentation = 0x2000;
constexpr std::uint32_t kFeatureLinkSecurity = 0x4000;
constexpr std::uint32_t kFeatureIpsec = 0x8000;
constexpr std::uint32_t kFeatureTimeSync = 0x10000;
constexpr std::uint32_t kFeatureSegmentationLater = 0x20000;
constexpr std::uint32_t kFeatureCongestion = 0x80000;
constexpr std::uint32_t kFeatureSctpCrc = 0x200000;
constexpr std::uint32_t kFeatureFcoeCrc = 0x800000;
constexpr std::uint32_t kFeatureIpsecHeader = 0x20000000;

// Request flags of the offload record.
constexpr std::uint16_t kRequestIpChecksum = 0x3;
constexpr std::uint16_t kRequestTcp = 0x10;
constexpr std::uint16_t kRequestUdp = 0x20;
constexpr std::uint16_t kRequestSctp = 0x30;
constexpr std::uint16_t kRequestIpsecHeader = 0x200;

// Data descriptor, word 2.
constexpr std::uint32_t kDataInsertChecksums = 0x02000000;
constexpr std::uint32_t kDataSegment = 0x80000000;
constexpr std::uint32_t kDataLinkSecurity = 0x40000;
constexpr std::uint32_t kDataTimeStamp = 0x80000;
constexpr std::uint32_t kDataFcoe = 0x22000000 | 0x1000000 | 0x300000;
// Data descriptor, word 3.
constexpr std::uint32_t kDataUseContext = 0x80;
constexpr std::uint32_t kDataIpChecksum = 0x100;
constexpr std::uint32_t kDataL4Checksum = 0x200;
constexpr std::uint32_t kDataIpsec = 0x400;
constexpr std::uint32_t kPayloadShift = 14;

// Context descriptor, word 2.
constexpr std::uint32_t kContextIpv4 = 0x400;
constexpr std::uint32_t kContextTcp = 0x800;
constexpr std::uint32_t kContextSctp = 0x1000;
constexpr std::uint32_t kContextEsp = 0x2000;
constexpr std::uint32_t kContextEncrypt = 0x4000;
constexpr std::uint32_t kContextFcoe = 0x8000;
constexpr std::uint32_t kContextKind = 0x20200000;  // extended, kind 2
constexpr std::uint32_t kKindMask = 0x20F00000;
// Context descriptor, FCoE words 0 and 1.
constexpr std::uint32_t kFcoeContextWord0 = 0x3800;
constexpr std::uint32_t kFcoeContextWord1 = 0x00005400;
constexpr std::uint16_t kFcoeTrailer = 8;

// The link-security record's transmit mode word: set, frames are marked.
// The record keeps the order the gigabit family's does, which puts it here.
constexpr std::size_t kLinkSecurityTxMode = 72;
static_assert(kLinkSecurityTxMode + 4 <= sizeof(HwlWiresafeConfiguration));

// The current SA's encryption mode, its word at byte 40: 2 encrypts, 1
// authenticates only.
constexpr std::size_t kSaModeWord = 2;
static_assert(offsetof(HwlIpsecSa, Settings) + 4 * kSaModeWord == 40);
constexpr std::uint32_t kModeEncrypt = 2;
constexpr std::uint32_t kModeAuthenticate = 1;

bool Has(std::uint32_t mask, std::uint32_t bits) { return (mask & bits) != 0; }

void SetBit(std::uint32_t& word, std::uint32_t bit, bool on) {
  if (on) {
    word |= bit;
  } else {
    word &= ~bit;
  }
}

// The header lengths of context word 0: MAC from bit 9, IP in the low byte.
std::uint32_t HeaderLengths(const Lan10gTxOffloadRecord& r) {
  return std::uint32_t{r.MacHeaderLength} << 9 | (r.IpHeaderLength & 0xFFu);
}

void TraceDataDescriptor(const std::uint32_t* d) {
  HwlDebugPrint(kDescriptorTrace, "\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", d[0], d[1], d[2], d[3]);
}

void TraceContextDescriptor(const std::uint32_t* c) {
  HwlDebugPrint(kDescriptorTrace, "\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", c[0], c[1], c[2],
                c[3]);
}

void DumpDescriptor(const char* title, const std::uint32_t* d) {
  HwlDebugPrint(kDescriptorTrace, "%s", title);
  _HwlDumpDescriptor(d, 1);
}

bool LinkSecurityTransmits(const HwlAdapter* adapter) {
  std::uint32_t mode = 0;
  std::memcpy(&mode, adapter->WiresafeConfiguration.Data + kLinkSecurityTxMode, sizeof(mode));
  return mode != 0;
}

HWL_STATUS Segmentation(const Lan10gTxOffloadRecord& r, std::uint32_t* data, std::uint32_t* context) {
  if (data == nullptr || context == nullptr) return HWL_INVALID_PARAMETER;
  data[2] |= kDataSegment | kDataInsertChecksums;
  data[3] |= kDataIpChecksum | kDataL4Checksum | std::uint32_t{r.PayloadLength} << kPayloadShift;
  context[3] |= r.MaximumSegmentSize << 16 | std::uint32_t{r.L4HeaderLength} << 8;
  if (r.Ipv4 == 1) context[2] |= kContextIpv4;
  if (r.L4Type == 1) context[2] |= kContextTcp;
  context[2] |= kContextKind;
  context[0] |= HeaderLengths(r);
  return HWL_SUCCESS;
}

HWL_STATUS SetupSctpCrcOffload(const HwlAdapter* adapter, const Lan10gTxOffloadRecord& r, std::uint32_t* data,
                               std::uint32_t* context) {
  if (!Lan10gIsVelnikOrLater(adapter->MacType)) return HwlStatus(kHwlNotImplemented);
  if (data == nullptr || context == nullptr) return HWL_INVALID_PARAMETER;
  if (r.Ipv4 == 1) context[2] |= kContextIpv4;
  context[2] |= kContextSctp | kContextKind;
  context[0] |= HeaderLengths(r);
  TraceContextDescriptor(context);
  data[3] |= Has(adapter->EnabledFeatures, kFeatureIpChecksum) ? kDataIpChecksum | kDataL4Checksum : kDataL4Checksum;
  data[2] |= kDataInsertChecksums;
  TraceDataDescriptor(data);
  return HWL_SUCCESS;
}

bool ChecksumsRequested(std::uint32_t f, std::uint16_t r) {
  return (Has(f, kFeatureIpsecHeader) && Has(r, kRequestIpsecHeader)) ||
         (Has(f, kFeatureTcpChecksum) && Has(r, kRequestTcp)) || (Has(f, kFeatureUdpChecksum) && Has(r, kRequestUdp)) ||
         (Has(f, kFeatureIpChecksum) && Has(r, kRequestIpChecksum));
}

HWL_STATUS Checksums(std::uint32_t f, const Lan10gTxOffloadRecord& r, std::uint32_t* data, std::uint32_t* context) {
  if (data == nullptr || context == nullptr) return HWL_INVALID_PARAMETER;
  if (Has(f, kFeatureTcpChecksum | kFeatureUdpChecksum)) data[3] |= kDataL4Checksum;
  if (Has(f, kFeatureIpChecksum)) data[3] |= kDataIpChecksum;
  if (Has(f, kFeatureIpsecHeader)) data[3] |= kDataIpsec;
  data[2] |= kDataInsertChecksums;
  if (r.Ipv4 == 1) context[2] |= kContextIpv4;
  if (r.L4Type == 1) {
    context[2] |= kContextTcp;
  } else if (r.L4Type != 0) {
    context[2] |= kContextSctp;
  }
  context[2] |= kContextKind;
  context[0] |= HeaderLengths(r);
  if (Has(f, kFeatureIpsecHeader)) {
    HwlDebugPrint(kTransmitTrace, "Setting up IPSec in descriptor for CTSL3 header\n");
    context[2] |= r.EspTrailerLength | kContextEsp;
  }
  return HWL_SUCCESS;
}

HWL_STATUS SetupMacSecInDesc(const HwlAdapter* adapter, std::uint32_t* data) {
  if (!Lan10gIsVelnikOrLater(adapter->MacType)) return HwlStatus(kHwlNotImplemented);
  if (data == nullptr) return HWL_INVALID_PARAMETER;
  data[2] |= kDataLinkSecurity;
  DumpDescriptor("Tx Desc in SetupMacSecInDesc function: ", data);
  return HWL_SUCCESS;
}

HWL_STATUS SetupIpsec(HwlAdapter* adapter, const Lan10gTxOffloadRecord& r, std::uint32_t* data,
                      std::uint32_t* context) {
  const std::uint32_t code = adapter->MacType;
  if (!Lan10gIsVelnikOrLater(code) || Lan10gIsVirtualWord(code)) return HwlStatus(kHwlNotImplemented);
  if (data == nullptr || context == nullptr) return HWL_INVALID_PARAMETER;
  data[3] |= kDataIpsec;
  SetBit(context[2], kContextIpv4, r.Ipv4 == 1);
  SetBit(context[2], kContextTcp, r.L4Type == 1);
  context[2] |= kContextKind;
  context[0] |= HeaderLengths(r);
  HwlIpsecSa sa{};
  // Without an SA table there is no mode: both mode bits end clear.
  if (_HwlGetCurrentIpsecSa(adapter, &sa) != HWL_SUCCESS) sa = HwlIpsecSa{};
  context[1] |= adapter->IpsecConfiguration.CurrentSa;
  context[2] |= r.EspTrailerLength;
  const std::uint32_t mode = sa.Settings[kSaModeWord];
  SetBit(context[2], kContextEsp, mode == kModeEncrypt || mode == kModeAuthenticate);
  SetBit(context[2], kContextEncrypt, mode == kModeEncrypt);
  return HWL_SUCCESS;
}

HWL_STATUS TimeStamp(const HwlAdapter* adapter, std::uint32_t* data) {
  if (!Lan10gIsVelnikOrLater(adapter->MacType)) return HwlStatus(kHwlNotImplemented);
  if (data == nullptr) return HWL_INVALID_PARAMETER;
  data[2] |= kDataTimeStamp;
  HwlDebugPrint(kTransmitTrace, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", data[1], data[0],
                data[3], data[2]);
  return HWL_SUCCESS;
}

HWL_STATUS Congestion(const HwlAdapter* adapter, std::uint32_t* data, std::uint32_t* context) {
  if (data == nullptr || context == nullptr) return HWL_INVALID_PARAMETER;
  if (Lan10gIsVelnikOrLater(adapter->MacType)) {
    data[3] |= kDataUseContext;
    DumpDescriptor("Tx Desc: ", data);
  }
  context[2] |= kContextKind;
  return HWL_SUCCESS;
}

HWL_STATUS SetupFcoeCrcOffload(const HwlAdapter* adapter, const Lan10gTxOffloadRecord& r, std::uint32_t* data,
                               std::uint32_t* context) {
  if (!Lan10gIsVelnikOrLater(adapter->MacType)) return HwlStatus(kHwlNotImplemented);
  if (data == nullptr || context == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t length = static_cast<std::uint16_t>(r.FcoeFrameLength - kFcoeTrailer);
  context[2] |= kContextFcoe | kContextKind;
  context[0] |= (length & 0x1FF) | kFcoeContextWord0;
  context[1] |= kFcoeContextWord1;
  data[2] |= kDataFcoe;
  data[3] |= kDataUseContext | length << kPayloadShift;
  return HWL_SUCCESS;
}

}  // namespace

Lan10gTxOffloadRecord Lan10gReadTxOffloadRecord(const HwlAdapter* adapter) {
  Lan10gTxOffloadRecord record{};
  std::memcpy(&record, &adapter->TxOffloadConfiguration, sizeof(record));
  return record;
}

void Lan10gClearTxOffloadContextIndex(HwlAdapter* adapter) {
  std::memset(reinterpret_cast<std::uint8_t*>(&adapter->TxOffloadConfiguration) +
                  offsetof(Lan10gTxOffloadRecord, ContextIndex),
              0, sizeof(Lan10gTxOffloadRecord::ContextIndex));
}

HWL_STATUS _HwlLan10gSetupOffloadInDescriptor(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t* data,
                                              std::uint32_t* context, std::uint8_t* needs_context) {
  if (needs_context == nullptr) return HWL_INVALID_PARAMETER;
  *needs_context = 1;
  const Lan10gTxQueue* record = Lan10gTxQueueRecord(adapter, queue);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  if (record->DescriptorType == 0) return HwlStatus(kHwlNotImplemented);
  const std::uint32_t f = adapter->EnabledFeatures;
  const Lan10gTxOffloadRecord r = Lan10gReadTxOffloadRecord(adapter);
  HWL_STATUS status = HWL_SUCCESS;
  // Each step that runs decides the answer anew.
  if (Has(f, kFeatureSegmentation | kFeatureSegmentationLater) && Has(r.RequestFlags, kRequestTcp)) {
    status = Segmentation(r, data, context);
  } else if (Has(f, kFeatureSctpCrc) && Has(r.RequestFlags, kRequestSctp)) {
    status = SetupSctpCrcOffload(adapter, r, data, context);
  } else if (ChecksumsRequested(f, r.RequestFlags)) {
    status = Checksums(f, r, data, context);
  }
  if (Has(f, kFeatureLinkSecurity) && LinkSecurityTransmits(adapter)) {
    HwlDebugPrint(kTransmitTrace, "Enabling MacSec in Hw\n");
    *needs_context = 0;
    status = SetupMacSecInDesc(adapter, data);
  } else if (Has(f, kFeatureIpsec)) {
    HwlDebugPrint(kTransmitTrace, "Setting up Ipsec offload in descriptor\n");
    status = SetupIpsec(adapter, r, data, context);
  }
  if (Has(f, kFeatureTimeSync)) {
    *needs_context = 0;
    HwlDebugPrint(kTransmitTrace, "Setting up Timesync offload in descriptor\n");
    status = TimeStamp(adapter, data);
  }
  if (Has(f, kFeatureCongestion)) status = Congestion(adapter, data, context);
  if (Has(f, kFeatureFcoeCrc)) {
    HwlDebugPrint(kTransmitTrace, "Setting up Fcoe CRC offload in descriptor\n");
    status = SetupFcoeCrcOffload(adapter, r, data, context);
  }
  // A context no step built would go to the device as a bare zero
  // descriptor ahead of the frame: ask for none.
  if (context == nullptr || (context[2] & kKindMask) != kContextKind) *needs_context = 0;
  return status;
}
