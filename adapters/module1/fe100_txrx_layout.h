// The 100-megabit module's ring layouts as its transmit and receive files
// read them: the leading 16 bytes of a CB and of an RFD, the totals they
// keep, and how the ring traces print a host record's address.
#pragma once

#include <cstdint>

// The leading 16 bytes of a CB and of an RFD, what the ring code reads and
// writes without copying a whole block.
struct Fe100CbHeader {
  std::uint16_t status;
  std::uint16_t command;
  std::uint32_t link;
  std::uint32_t tbd_address;
  std::uint16_t byte_count;
  std::uint8_t threshold;
  std::uint8_t tbd_count;
};
static_assert(sizeof(Fe100CbHeader) == 16);

struct Fe100RfdHeader {
  std::uint16_t status;
  std::uint16_t command;
  std::uint32_t link;
  std::uint32_t rbd_address;
  std::uint16_t actual_count;
  std::uint16_t size;
};
static_assert(sizeof(Fe100RfdHeader) == 16);

// The totals this file and the frames keep (0-15 are the dumped counters).
constexpr std::uint32_t FE100_TOTAL_TX_BYTES = 21;
constexpr std::uint32_t FE100_TOTAL_RX_BYTES = 22;

// A host record's address as the ring traces print it.
inline std::uint32_t Fe100TraceAddress(const void* record) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record));
}
