// What gbe1_txrx_offload.cpp offers the rest of the gigabit module: the
// transmit offload bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl_internal.h"

// The fields of the adapter's transmit offload record that the builders
// read, at their offsets in the record (its first 29 bytes).
struct Gbe1TxOffloadRecord {
  std::uint16_t flags;  // bits 0-1 IP checksum, 4 L4 checksum or segmentation, 5 the later checksum
  std::uint16_t mac_header_length;
  std::uint16_t ip_header_length;
  std::uint16_t ip_version;  // 1: IPv4
  std::uint16_t l4_header_length;
  std::uint16_t l4_protocol;  // 1 TCP, 2 SCTP, else UDP
  std::uint8_t snap;
  std::uint16_t l4_checksum_offset;
  std::uint16_t l4_checksum_start;
  std::uint32_t maximum_segment_size;
  std::uint16_t payload_length;
  std::uint16_t ip_checksum_offset;  // within the IP header
  std::uint8_t ipsec_trailer;
};
constexpr std::size_t GBE1_TX_OFFLOAD_RECORD_BYTES = 29;
static_assert(offsetof(Gbe1TxOffloadRecord, snap) == 12 && offsetof(Gbe1TxOffloadRecord, l4_checksum_offset) == 14 &&
              offsetof(Gbe1TxOffloadRecord, maximum_segment_size) == 20 &&
              offsetof(Gbe1TxOffloadRecord, payload_length) == 24 &&
              offsetof(Gbe1TxOffloadRecord, ipsec_trailer) == GBE1_TX_OFFLOAD_RECORD_BYTES - 1);
// ORs the offload bits into the typed data descriptor `data` and builds
// `context` (both four words); *post_context: the context goes first.
[[nodiscard]] HWL_STATUS _HwlGbe1BuildOffloadDescriptors(HwlAdapter* adapter, std::uint32_t* data,
                                                         std::uint32_t* context, bool* post_context);
