// The manageability firmware's host interface: the RAM block shared with the
// firmware, its command header and checksum, the DHCP information command,
// raw host-interface commands, the decisions on transmit filtering (the
// DHCP cookie) and manageability pass-through, a new firmware image loaded
// through the RAM, and the flex manageability memory at the same window.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- registers and layout --------------------------------------------------------------
constexpr std::uint32_t LAN1G_PASS_THRU_CTRL = 0x05B30;  // bit 29 set: pass-through off
constexpr std::uint32_t LAN1G_PASS_THRU_OFF = 0x20000000;

constexpr std::uint32_t LAN1G_HICR_EN = 0x01;            // host interface enabled
constexpr std::uint32_t LAN1G_HICR_C = 0x02;             // command pending, cleared by firmware
constexpr std::uint32_t LAN1G_HICR_SV = 0x04;            // status valid
// Manageability control bits that decide pass-through.
constexpr std::uint32_t LAN1G_MANC_PT_ON = 0x00000001;
constexpr std::uint32_t LAN1G_MANC_PT_VETO = 0x00000002;
constexpr std::uint32_t LAN1G_MANC_MNG_TO_HOST = 0x00020000;
constexpr std::uint32_t LAN1G_FWSM_MODE_MASK = 0x0000000E;  // bits 3:1
constexpr std::uint32_t LAN1G_FWSM_MODE_SHIFT = 1;
constexpr std::uint32_t LAN1G_FWSM_MODE_PT = 2;   // pass-through
constexpr std::uint32_t LAN1G_FWSM_MODE_MNG = 3;  // the mode check_mng_mode looks for

constexpr std::uint16_t LAN1G_HOST_IF_RAM_BYTES = 1792;      // 0x8800-0x8EFF
constexpr std::uint16_t LAN1G_HOST_IF_PAYLOAD_LIMIT = 1784;  // offset + length of a payload write
constexpr std::uint16_t LAN1G_MNG_DHCP_COOKIE_OFFSET = 0x6F0;
constexpr std::uint16_t LAN1G_MNG_DHCP_COMMAND_OFFSET = 8;  // the payload follows the header
constexpr std::uint8_t LAN1G_MNG_DHCP_TX_PAYLOAD_CMD = 0x40;
constexpr std::uint32_t LAN1G_MNG_DHCP_COOKIE_SIGNATURE = 0x554B534F;  // "OSKU", 'O' in byte 0
constexpr std::uint8_t LAN1G_MNG_DHCP_COOKIE_STATUS_PARSING = 0x01;   // keeps filtering on
constexpr std::uint16_t LAN1G_NVM_INIT_CONTROL2 = 0x0F;
constexpr std::uint16_t LAN1G_NVM_MNG_MODE_MASK = 0x6000;  // bits 14:13
constexpr std::uint16_t LAN1G_NVM_MNG_MODE_PT = 0x4000;    // 10b: pass-through

// The 8-byte header in front of a payload in the RAM.
struct lan1g_host_mng_command_header {
  std::uint8_t command_id;
  std::uint8_t checksum;
  std::uint16_t reserved1;
  std::uint16_t reserved2;
  std::uint16_t command_length;  // payload bytes
};
static_assert(sizeof(lan1g_host_mng_command_header) == 8);

// ---- operations -------------------------------------------------------------------------
// The byte that makes the buffer's bytes sum to 0; a null buffer gives 0.
std::uint8_t lan1g_calculate_checksum(const std::uint8_t* buffer, std::uint32_t length);
// 0 when the host interface can take a command, else -11.
[[nodiscard]] std::int32_t lan1g_mng_enable_host_if_generic(lan1g_hw* hw);
// Fills the checksum byte and writes the header at RAM offset 0; always 0.
[[nodiscard]] std::int32_t lan1g_mng_write_cmd_header_generic(lan1g_hw* hw, lan1g_host_mng_command_header* header);
// Packs the bytes into the RAM from a byte offset, adding each to *sum.
[[nodiscard]] std::int32_t lan1g_mng_host_if_write_generic(lan1g_hw* hw, const std::uint8_t* buffer,
                                                           std::uint16_t length, std::uint16_t offset,
                                                           std::uint8_t* sum);
// Hands the firmware a DHCP payload; its completion is not awaited.
[[nodiscard]] std::int32_t lan1g_mng_write_dhcp_info_generic(lan1g_hw* hw, const std::uint8_t* buffer,
                                                             std::uint16_t length);
// A raw command of `length` bytes; on success the buffer holds the reply.
// Without a host interface or firmware: 0 and nothing is sent.
[[nodiscard]] std::int32_t lan1g_host_interface_command(lan1g_hw* hw, std::uint32_t* buffer, std::uint32_t length);
bool lan1g_check_mng_mode_generic(lan1g_hw* hw);
bool lan1g_enable_tx_pkt_filtering_generic(lan1g_hw* hw);
bool lan1g_enable_mng_pass_thru(lan1g_hw* hw);

// ---- firmware load and flex memory (lan1g_firmware.cpp) ----------------------------------
constexpr std::uint32_t LAN1G_FWSTS = 0x01500;
constexpr std::uint32_t LAN1G_FWSTS_FWRI = 0x00040000;  // the firmware reset has taken effect
constexpr std::uint32_t LAN1G_HIBBA = 0x08F40;          // which image part the RAM window shows
constexpr std::uint32_t LAN1G_HICR_FW_RESET_ENABLE = 0x40;
constexpr std::uint32_t LAN1G_HICR_FW_RESET = 0x80;
constexpr std::uint32_t LAN1G_HICR_MEMORY_BASE_EN = 0x200;  // the RAM window may take an image
constexpr std::uint32_t LAN1G_FWSM_FW_VALID = 0x00008000;
constexpr std::uint32_t LAN1G_FWSM_MODE_LOAD = 4;  // waiting for an image
constexpr std::uint32_t LAN1G_MANC_FLEX_ACCESS = 0x00000001;
constexpr std::uint32_t LAN1G_MANC_FLEX_BUSY = 0x40000000;

constexpr std::uint32_t LAN1G_FW_IMAGE_MAX_BYTES = 0x10000;
constexpr std::uint32_t LAN1G_FW_WINDOW_WORDS = 256;
constexpr std::uint32_t LAN1G_HIBBA_FIRST = 0x10000;  // the first part; each further one 1 KB on
constexpr std::uint32_t LAN1G_HIBBA_STEP = 0x400;
constexpr std::uint32_t LAN1G_FLEX_MEMORY = 0x08800;  // byte offset in the register window
constexpr std::uint32_t LAN1G_FLEX_MEMORY_BYTES = 2048;

// The flex busy bit is polled 5 ms apart.
constexpr std::uint32_t LAN1G_FLEX_BUSY_DELAY_MS = 5;

// Resets the management firmware and loads `length` bytes of a new image
// (MAC types 30 and above). A failure leaves the firmware where that step
// left it: the caller loads again.
[[nodiscard]] std::int32_t lan1g_load_firmware(lan1g_hw* hw, const std::uint32_t* buffer, std::uint32_t length);
// Bytes of the 2048-byte flex memory at `offset`, one at a time with the
// busy handshake; a busy memory ends the transfer after the bytes moved.
[[nodiscard]] std::int32_t lan1g_flex_read(lan1g_hw* hw, std::uint32_t offset, std::uint8_t* data,
                                           std::uint32_t length);
[[nodiscard]] std::int32_t lan1g_flex_write(lan1g_hw* hw, std::uint32_t offset, const std::uint8_t* data,
                                            std::uint32_t length);
