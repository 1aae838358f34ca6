// Fields of the records a program hands to the machine (library calls,
// device requests, set-up records), read and written at their offsets as
// little-endian bytes. Models never use the program's own declaration of a
// record: a layout misread on both sides would go unseen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/devices.h"

namespace sim {

inline std::uint32_t LoadU32(const void* record, std::size_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::uint16_t LoadU16(const void* record, std::size_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void StoreU32(void* record, std::size_t offset, std::uint32_t value) {
  auto* bytes = static_cast<std::uint8_t*>(record) + offset;
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void StoreU16(void* record, std::size_t offset, std::uint16_t value) {
  auto* bytes = static_cast<std::uint8_t*>(record) + offset;
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

// A GUID as Windows lays it out in 16 bytes: three little-endian fields of
// 4, 2 and 2 bytes, then 8 bytes as they stand.
inline os::Guid LoadGuid(const void* record, std::size_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
  os::Guid guid{LoadU32(bytes, 0), LoadU16(bytes, 4), LoadU16(bytes, 6), {}};
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

inline void StoreGuid(void* record, std::size_t offset, const os::Guid& guid) {
  auto* bytes = static_cast<std::uint8_t*>(record) + offset;
  StoreU32(bytes, 0, guid.Data1);
  StoreU16(bytes, 4, guid.Data2);
  StoreU16(bytes, 6, guid.Data3);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
}

}  // namespace sim
