// What lan10g_txrx_offload.cpp offers the rest of the 10-gigabit module: the
// offload bits of an advanced transmit data descriptor and its context
// descriptor, from the enabled features and the transmit offload record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl_internal.h"

// The module's reading of the adapter's 32-byte transmit offload record.
// The fields both families read sit where the gigabit family reads them
// (bytes 24 and 29 are also what the record's setter replaces). The record
// orders the context-index byte and the FCoE frame length after the payload
// length and the trailer, but the changed flag follows the trailer at once:
// the FCoE length takes the aligned pair after it, the context byte the
// first byte after the payload length. Bytes 12-19 and 27 are the gigabit
// family's own.
struct Lan10gTxOffloadRecord {
  std::uint16_t RequestFlags;
  std::uint16_t MacHeaderLength;
  std::uint16_t IpHeaderLength;
  std::uint16_t Ipv4;  // 1: IPv4
  std::uint16_t L4HeaderLength;
  std::uint16_t L4Type;  // 0 UDP, 1 TCP, else SCTP
  std::uint8_t Reserved1[8];
  std::uint32_t MaximumSegmentSize;
  std::uint16_t PayloadLength;
  std::uint8_t ContextIndex;  // cleared by each transmit that offloads
  std::uint8_t Reserved2;
  std::uint8_t EspTrailerLength;
  std::uint8_t Changed;
  std::uint16_t FcoeFrameLength;
};
static_assert(sizeof(Lan10gTxOffloadRecord) == 32);
static_assert(offsetof(Lan10gTxOffloadRecord, L4Type) == 10 &&
              offsetof(Lan10gTxOffloadRecord, MaximumSegmentSize) == 20 &&
              offsetof(Lan10gTxOffloadRecord, PayloadLength) == 24 &&
              offsetof(Lan10gTxOffloadRecord, ContextIndex) == 26 &&
              offsetof(Lan10gTxOffloadRecord, EspTrailerLength) == 28 && offsetof(Lan10gTxOffloadRecord, Changed) == 29 &&
              offsetof(Lan10gTxOffloadRecord, FcoeFrameLength) == 30);

// The adapter's record as the module reads it.
Lan10gTxOffloadRecord Lan10gReadTxOffloadRecord(const HwlAdapter* adapter);
// Clears the record's context-index byte, as a transmit does before it
// builds the offload.
void Lan10gClearTxOffloadContextIndex(HwlAdapter* adapter);

// ORs the requested offloads into `data` and `context` (four words each);
// *needs_context: the context descriptor goes out first. "Not Implemented"
// for a legacy queue or a step the MAC type lacks: the frame then goes
// without a context descriptor. 1 for a missing adapter, queue or
// needs-context, or a descriptor a step writes that is missing.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupOffloadInDescriptor(HwlAdapter* adapter, std::uint32_t queue,
                                                            std::uint32_t* data, std::uint32_t* context,
                                                            std::uint8_t* needs_context);
