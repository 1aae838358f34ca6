// The offload bits of a typed transmit descriptor: checksum insertion and
// segmentation, link-security marking, the IPsec context, time stamping and
// congestion notification, from the adapter's offload record and its
// enabled features.
#include <cstring>

#include "gbe1_txrx_offload.h"
#include "gbe1_context.h"
#include "gbe1_i_offloads.h"
#include "gbe1_txrx_queues.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kTransmitTrace = 0x8;
constexpr HWL_DEBUG_MASK kDescriptorDumpTrace = 0x38;

constexpr std::uint32_t kFeatureChecksumIp = 0x1;
constexpr std::uint32_t kFeatureChecksumL4 = 0x4;
constexpr std::uint32_t kFeatureSegmentation = 0x2000;
constexpr std::uint32_t kFeatureLinkSecurity = 0x4000;
constexpr std::uint32_t kFeatureIpsec = 0x8000;
constexpr std::uint32_t kFeatureTimeSync = 0x10000;
constexpr std::uint32_t kFeatureCongestion = 0x80000;
constexpr std::uint32_t kFeatureChecksumLater = 0x200000;

constexpr std::uint16_t kFlagIpChecksum = 0x3;    // bits 0 and 1
constexpr std::uint16_t kFlagL4 = 0x10;           // bit 4
constexpr std::uint16_t kFlagL4OrLater = 0x30;    // bits 4 and 5

constexpr std::uint32_t kExtendedContext = 0x20000000;
constexpr std::uint32_t kAdvancedContext = 0x20200000;

// The link-security record's transmit mode word, as the set-up reads it.
constexpr std::size_t kWiresafeTxModeOffset = offsetof(Gbe1WiresafeRecord, tx_mode);

// The IPsec association's mode: its eleventh word.
constexpr std::size_t kIpsecModeWord = 10;

bool Enabled(const HwlAdapter* adapter, std::uint32_t feature) { return (adapter->EnabledFeatures & feature) != 0; }

Gbe1TxOffloadRecord Record(const HwlAdapter* adapter) {
  Gbe1TxOffloadRecord record{};
  std::memcpy(&record, adapter->TxOffloadConfiguration.Data, GBE1_TX_OFFLOAD_RECORD_BYTES);
  return record;
}

void SetBit(std::uint32_t& word, std::uint32_t bit, bool on) {
  if (on) {
    word |= bit;
  } else {
    word &= ~bit;
  }
}

void TraceDescriptor(const std::uint32_t* d) {
  HwlDebugPrint(kTransmitTrace, "Tx Desc: ");
  _HwlDumpDescriptor(d, 1);
}

bool ChecksumApplies(const HwlAdapter* adapter, std::uint16_t flags) {
  if (flags == 0) return false;
  return ((Enabled(adapter, kFeatureSegmentation) || Enabled(adapter, kFeatureChecksumL4)) && (flags & kFlagL4) != 0) ||
         (Enabled(adapter, kFeatureChecksumLater) && (flags & kFlagL4OrLater) != 0) ||
         (Enabled(adapter, kFeatureChecksumIp) && (flags & kFlagIpChecksum) != 0);
}

// The advanced context's header lengths: MAC in bits 9-15, IP in 0-8.
std::uint32_t AdvancedHeaderLengths(const Gbe1TxOffloadRecord& r) {
  return (std::uint32_t{r.mac_header_length} << 9 & 0xFE00) | (r.ip_header_length & 0xFF);
}

HWL_STATUS Checksum(HwlAdapter* adapter, std::uint32_t* data, std::uint32_t* context) {
  const Gbe1TxOffloadRecord r = Record(adapter);
  const bool segmentation = Enabled(adapter, kFeatureSegmentation);
  const std::uint32_t generation = Gbe1Generation(Gbe1MacCode(adapter));
  if (generation == 1) return HwlStatus(kHwlNotImplemented);
  if (generation == 2) {
    data[2] |= 0x02000000;
    if (segmentation) data[2] |= 0x04000000;
    data[2] |= 0x09000000 | 0x20000000 | 0x00100000;
    data[3] |= 0x100;
    if (segmentation || Enabled(adapter, kFeatureChecksumL4)) data[3] |= 0x200;
    SetBit(context[2], 1u << 25, r.ip_version == 1);
    SetBit(context[2], 1u << 24, r.l4_protocol == 1);
    context[2] |= kExtendedContext;
    const std::uint32_t m = r.mac_header_length & 0xFF;
    context[0] |= m | ((m + r.ip_checksum_offset) & 0xFF) << 8 | ((m + r.ip_header_length - 1) & 0xFFFF) << 16;
    context[1] |= (r.l4_checksum_start & 0xFFu) | (r.l4_checksum_offset & 0xFFu) << 8;
    if (segmentation) {
      context[2] |= 0x04000000 | r.payload_length;
      context[3] |= r.maximum_segment_size << 16 |
                    ((std::uint32_t{r.l4_header_length} + r.mac_header_length + r.ip_header_length) & 0xFF) << 8;
      if (r.snap == 1) context[2] |= 0x40000000;
    }
    HwlDebugPrint(kTransmitTrace, "Context Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", context[1], context[0],
                  context[3], context[2]);
    return HWL_SUCCESS;
  }
  data[2] |= 0x02000000;
  const bool both = segmentation || Enabled(adapter, kFeatureChecksumL4) || Enabled(adapter, kFeatureChecksumIp);
  data[3] |= both ? 0x300 : 0x200;
  if (segmentation) {
    data[2] |= 0x80000000;
    data[3] |= std::uint32_t{r.payload_length} << 14;
  }
  HwlDebugPrint(kDescriptorDumpTrace, "\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", data[0], data[1],
                data[2], data[3]);
  SetBit(context[2], 1u << 10, r.ip_version == 1);
  SetBit(context[2], 1u << 11, r.l4_protocol == 1);
  SetBit(context[2], 1u << 12, r.l4_protocol == 2);
  context[2] |= kAdvancedContext;
  context[0] |= AdvancedHeaderLengths(r);
  if (segmentation) {
    context[3] |= r.maximum_segment_size << 16 | (r.l4_header_length & 0xFFu) << 8;
    if (r.snap != 0) context[2] |= 0x200;
  }
  HwlDebugPrint(kDescriptorDumpTrace, "\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", context[0],
                context[1], context[2], context[3]);
  return HWL_SUCCESS;
}

bool LinkSecurityApplies(const HwlAdapter* adapter) {
  if (!Enabled(adapter, kFeatureLinkSecurity)) return false;
  std::uint32_t mode = 0;
  std::memcpy(&mode, adapter->WiresafeConfiguration.Data + kWiresafeTxModeOffset, sizeof(mode));
  return mode != 0;
}

HWL_STATUS LinkSecurity(HwlAdapter* adapter, std::uint32_t* data) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code == GBE1_CODE_CALBRIN) {
    data[2] |= 0x40000;
  } else if (Gbe1IsLaterChipset(code)) {
    data[2] |= 0x10000000;
  } else {
    return HwlStatus(kHwlNotImplemented);
  }
  TraceDescriptor(data);
  return HWL_SUCCESS;
}

HWL_STATUS Ipsec(HwlAdapter* adapter, std::uint32_t* data, std::uint32_t* context) {
  if (!Gbe1HasIpsec(Gbe1MacCode(adapter))) return HwlStatus(kHwlNotImplemented);
  if (data == nullptr || context == nullptr) return HWL_INVALID_PARAMETER;
  const Gbe1TxOffloadRecord r = Record(adapter);
  data[3] |= 0x400;
  SetBit(context[2], 1u << 10, r.ip_version == 1);
  SetBit(context[2], 1u << 11, r.l4_protocol == 1);
  context[2] |= kAdvancedContext;
  context[0] |= AdvancedHeaderLengths(r);
  HwlIpsecSa sa{};
  // Without a table there is no mode: both mode bits stay clear.
  if (_HwlGetCurrentIpsecSa(adapter, &sa) != HWL_SUCCESS) std::memset(&sa, 0, sizeof(sa));
  context[1] |= adapter->IpsecConfiguration.CurrentSa;
  context[2] |= r.ipsec_trailer;
  std::uint32_t words[sizeof(HwlIpsecSa) / 4];
  std::memcpy(words, &sa, sizeof(words));
  const std::uint32_t mode = words[kIpsecModeWord];
  SetBit(context[2], 1u << 13, mode == 1 || mode == 2);
  SetBit(context[2], 1u << 14, mode == 2);
  return HWL_SUCCESS;
}

HWL_STATUS TimeStamp(HwlAdapter* adapter, std::uint32_t* data) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (Gbe1IsCalbrinOrLater(code)) {
    data[2] |= 0x80000;
  } else if (code == GBE1_CODE_RALVO || code == GBE1_CODE_TOLLANDLAN) {
    data[3] |= 0x10;
  } else {
    return HwlStatus(kHwlNotImplemented);
  }
  HwlDebugPrint(kTransmitTrace, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", data[1], data[0],
                data[3], data[2]);
  return HWL_SUCCESS;
}

HWL_STATUS Congestion(HwlAdapter* adapter, std::uint32_t* data, std::uint32_t* context) {
  if (Gbe1HasCongestionNotification(Gbe1MacCode(adapter))) {
    data[3] |= 0x80;
    TraceDescriptor(data);
  }
  context[2] |= kAdvancedContext;
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlGbe1BuildOffloadDescriptors(HwlAdapter* adapter, std::uint32_t* data, std::uint32_t* context,
                                           bool* post_context) {
  if (adapter == nullptr || data == nullptr || context == nullptr || post_context == nullptr) {
    return HWL_INVALID_PARAMETER;
  }
  HWL_STATUS status = HWL_SUCCESS;
  *post_context = false;
  // Each builder that runs decides the answer and the context anew.
  if (ChecksumApplies(adapter, Record(adapter).flags)) {
    status = Checksum(adapter, data, context);
    *post_context = status == HWL_SUCCESS;
  }
  if (LinkSecurityApplies(adapter)) {
    status = LinkSecurity(adapter, data);
    *post_context = false;
  } else if (Enabled(adapter, kFeatureIpsec)) {
    status = Ipsec(adapter, data, context);
    *post_context = status == HWL_SUCCESS;
  }
  if (Enabled(adapter, kFeatureTimeSync)) {
    status = TimeStamp(adapter, data);
    *post_context = false;
  }
  if (Enabled(adapter, kFeatureCongestion)) {
    status = Congestion(adapter, data, context);
    *post_context = status == HWL_SUCCESS;
  }
  return status;
}
