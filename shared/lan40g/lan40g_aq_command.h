// One admin-queue command as a wrapper builds it: a default descriptor with
// the opcode, the parameters put at their byte offsets, the buffer with the
// flags its direction takes, the send, and the write-back read by offset.
// Shared by the command wrappers and the routines that send commands of
// their own.
#pragma once

#include <cstdint>

#include "lan40g_adminq.h"
#include "lan40g_hw.h"

struct lan40g_aq_command {
  explicit lan40g_aq_command(std::uint16_t opcode) { lan40g_fill_default_descriptor(&desc, opcode); }

  lan40g_aq_command& put8(std::uint32_t offset, std::uint8_t value) {
    lan40g_desc_put8(&desc, offset, value);
    return *this;
  }
  lan40g_aq_command& put16(std::uint32_t offset, std::uint16_t value) {
    lan40g_desc_put16(&desc, offset, value);
    return *this;
  }
  lan40g_aq_command& put32(std::uint32_t offset, std::uint32_t value) {
    lan40g_desc_put32(&desc, offset, value);
    return *this;
  }

  // A buffer the firmware fills: flag 0x1000, with 0x0200 above 512 bytes.
  lan40g_aq_command& from_firmware(void* data, std::uint64_t bytes) {
    return with_buffer(data, bytes, large(bytes, LAN40G_AQ_FLAG_BUF));
  }
  // A buffer the firmware reads: flags 0x1400, with 0x0200 above 512 bytes.
  lan40g_aq_command& to_firmware(void* data, std::uint64_t bytes) {
    return with_buffer(data, bytes, large(bytes, LAN40G_AQ_FLAG_BUF | LAN40G_AQ_FLAG_RD));
  }
  // A buffer with exactly the flags given (none: the send still carries it).
  lan40g_aq_command& with_buffer(void* data, std::uint64_t bytes, std::uint16_t flags) {
    buffer = data;
    size = bytes;
    desc.flags = static_cast<std::uint16_t>(desc.flags | flags);
    return *this;
  }
  static std::uint16_t large(std::uint64_t bytes, std::uint16_t flags) {
    return static_cast<std::uint16_t>(bytes > LAN40G_AQ_LARGE_BUFFER ? flags | LAN40G_AQ_FLAG_LB : flags);
  }

  // A size the send's 16-bit length cannot carry is refused as too large,
  // never cut to its low bits.
  [[nodiscard]] std::int32_t send(lan40g_hw* hw, lan40g_aq_send_options* options) {
    if (size > 0xFFFF) return LAN40G_ERR_INVALID_SIZE;
    return lan40g_send_admin_command(hw, &desc, buffer, static_cast<std::uint16_t>(size), options);
  }

  std::uint8_t get8(std::uint32_t offset) const { return lan40g_desc_get8(&desc, offset); }
  std::uint16_t get16(std::uint32_t offset) const { return lan40g_desc_get16(&desc, offset); }
  std::uint32_t get32(std::uint32_t offset) const { return lan40g_desc_get32(&desc, offset); }
  // Stores a result into an optional output.
  template <typename T>
  static void out(T* output, T value) {
    if (output != nullptr) *output = value;
  }

  lan40g_aq_descriptor desc{};
  void* buffer = nullptr;
  std::uint64_t size = 0;
};
