// The host interface to the manageability firmware and the decisions that
// depend on it.
#include "lan1g_manage.h"

#include <cstddef>
#include <cstring>

#include "lan1g_api.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

constexpr std::uint8_t kCookieSignature[4] = {'O', 'S', 'K', 'U'};
constexpr std::uint32_t kCookieWords = sizeof(lan1g_dhcp_cookie) / 4;

std::uint32_t ReadHostIf(lan1g_hw* hw, std::uint32_t word) {
  return lan1g_read_reg_array(hw, LAN1G_HOST_IF, word);
}

void WriteHostIf(lan1g_hw* hw, std::uint32_t word, std::uint32_t value) {
  lan1g_write_reg_array(hw, LAN1G_HOST_IF, word, value);
}

// Polls until the firmware has taken the pending command; the last value
// read of the control register.
std::uint32_t WaitForCommandTaken(lan1g_hw* hw, std::uint32_t polls) {
  std::uint32_t hicr = 0;
  for (std::uint32_t i = 0; i < polls; ++i) {
    hicr = lan1g_read_reg(hw, LAN1G_HICR);
    if ((hicr & LAN1G_HICR_C) == 0) break;
    lan1g_msec_delay(1);
  }
  return hicr;
}

}  // namespace

std::uint8_t lan1g_calculate_checksum(const std::uint8_t* buffer, std::uint32_t length) {
  LAN1G_TRACE_ENTER();
  if (buffer == nullptr) return 0;
  std::uint8_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + buffer[i]);
  return static_cast<std::uint8_t>(0 - sum);
}

std::int32_t lan1g_mng_enable_host_if_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!hw->mac.arc_subsystem_valid) {
    LAN1G_DIAG("%s: ARC subsystem not valid.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  if ((lan1g_read_reg(hw, LAN1G_HICR) & LAN1G_HICR_EN) == 0) {
    LAN1G_DIAG("%s: LAN1G_HOST_EN bit disabled.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  if ((WaitForCommandTaken(hw, lan1g_polls.mng_enable) & LAN1G_HICR_C) != 0) {
    LAN1G_DIAG("%s: Previous command timeout failed .\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_mng_write_cmd_header_generic(lan1g_hw* hw, lan1g_host_mng_command_header* header) {
  LAN1G_TRACE_ENTER();
  // The checksum byte comes in holding the payload's sum, so header and
  // payload together sum to 0.
  const std::uint8_t bytes[8] = {
      header->command_id,
      header->checksum,
      static_cast<std::uint8_t>(header->reserved1),
      static_cast<std::uint8_t>(header->reserved1 >> 8),
      static_cast<std::uint8_t>(header->reserved2),
      static_cast<std::uint8_t>(header->reserved2 >> 8),
      static_cast<std::uint8_t>(header->command_length),
      static_cast<std::uint8_t>(header->command_length >> 8),
  };
  header->checksum = lan1g_calculate_checksum(bytes, sizeof(bytes));
  WriteHostIf(hw, 0,
              std::uint32_t{header->command_id} | std::uint32_t{header->checksum} << 8 |
                  std::uint32_t{header->reserved1} << 16);
  lan1g_write_flush(hw);
  WriteHostIf(hw, 1, std::uint32_t{header->reserved2} | std::uint32_t{header->command_length} << 16);
  lan1g_write_flush(hw);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_mng_host_if_write_generic(lan1g_hw* hw, const std::uint8_t* buffer, std::uint16_t length,
                                             std::uint16_t offset, std::uint8_t* sum) {
  LAN1G_TRACE_ENTER();
  // Summed in 32 bits: a large offset must not wrap past the limit.
  if (buffer == nullptr || sum == nullptr || length == 0 ||
      std::uint32_t{offset} + length > LAN1G_HOST_IF_PAYLOAD_LIMIT) {
    return LAN1G_ERR_PARAM;
  }
  std::uint32_t word = offset >> 2;
  std::uint32_t done = 0;
  const std::uint32_t lead = offset & 3u;
  if (lead != 0) {
    // The word's bytes before the offset belong to someone else.
    std::uint32_t value = ReadHostIf(hw, word);
    for (std::uint32_t byte = lead; byte < 4 && done < length; ++byte, ++done) {
      value = (value & ~(0xFFu << (8 * byte))) | std::uint32_t{buffer[done]} << (8 * byte);
      *sum = static_cast<std::uint8_t>(*sum + buffer[done]);
    }
    WriteHostIf(hw, word++, value);
  }
  // Whole words, then a last one padded with zeros.
  while (done < length) {
    std::uint32_t value = 0;
    for (std::uint32_t byte = 0; byte < 4 && done < length; ++byte, ++done) {
      value |= std::uint32_t{buffer[done]} << (8 * byte);
      *sum = static_cast<std::uint8_t>(*sum + buffer[done]);
    }
    WriteHostIf(hw, word++, value);
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_mng_write_dhcp_info_generic(lan1g_hw* hw, const std::uint8_t* buffer, std::uint16_t length) {
  LAN1G_TRACE_ENTER();
  lan1g_host_mng_command_header header{};
  header.command_id = LAN1G_MNG_DHCP_TX_PAYLOAD_CMD;
  header.command_length = length;

  std::int32_t status = lan1g_mng_enable_host_if_generic(hw);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_mng_host_if_write_generic(hw, buffer, length, LAN1G_MNG_DHCP_COMMAND_OFFSET, &header.checksum);
  if (status != LAN1G_SUCCESS) return status;
  // Writing the header cannot fail.
  (void)lan1g_mng_write_cmd_header_generic(hw, &header);
  lan1g_write_reg(hw, LAN1G_HICR, lan1g_read_reg(hw, LAN1G_HICR) | LAN1G_HICR_C);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_host_interface_command(lan1g_hw* hw, std::uint32_t* buffer, std::uint32_t length) {
  LAN1G_TRACE_ENTER();
  if (!hw->mac.arc_subsystem_valid) {
    LAN1G_DIAG("%s: Hardware doesn't support host interface command.\n");
    return LAN1G_SUCCESS;
  }
  if (!hw->mac.asf_firmware_present) {
    LAN1G_DIAG("%s: Firmware is not present.\n");
    return LAN1G_SUCCESS;
  }
  if (buffer == nullptr || length == 0 || length % 4 != 0 || length > LAN1G_HOST_IF_RAM_BYTES) {
    LAN1G_DIAG("%s: Buffer length failure.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  const std::uint32_t hicr = lan1g_read_reg(hw, LAN1G_HICR);
  if ((hicr & LAN1G_HICR_EN) == 0) {
    LAN1G_DIAG("%s: LAN1G_HOST_EN bit disabled.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  const std::uint32_t words = length / 4;
  for (std::uint32_t i = 0; i < words; ++i) WriteHostIf(hw, i, buffer[i]);
  lan1g_write_reg(hw, LAN1G_HICR, hicr | LAN1G_HICR_C);

  const std::uint32_t done = WaitForCommandTaken(hw, lan1g_polls.host_command);
  if ((done & LAN1G_HICR_C) != 0 || (done & LAN1G_HICR_SV) == 0) {
    LAN1G_DIAG("%s: Command has failed with no status valid.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  for (std::uint32_t i = 0; i < words; ++i) buffer[i] = ReadHostIf(hw, i);
  return LAN1G_SUCCESS;
}

bool lan1g_check_mng_mode_generic(lan1g_hw* hw) {
  const std::uint32_t fwsm = lan1g_read_reg(hw, LAN1G_FWSM);
  LAN1G_TRACE_ENTER();
  return (fwsm & LAN1G_FWSM_MODE_MASK) == LAN1G_FWSM_MODE_MNG << LAN1G_FWSM_MODE_SHIFT;
}

bool lan1g_enable_tx_pkt_filtering_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  hw->mac.tx_pkt_filtering = true;
  if (!lan1g_check_mng_mode(hw) || lan1g_mng_enable_host_if_generic(hw) != LAN1G_SUCCESS) {
    hw->mac.tx_pkt_filtering = false;
    return false;
  }

  std::uint8_t cookie[sizeof(lan1g_dhcp_cookie)];
  for (std::uint32_t i = 0; i < kCookieWords; ++i) {
    const std::uint32_t word = ReadHostIf(hw, LAN1G_MNG_DHCP_COOKIE_OFFSET / 4 + i);
    for (std::uint32_t byte = 0; byte < 4; ++byte) cookie[4 * i + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
  }
  const std::uint8_t stored = cookie[offsetof(lan1g_dhcp_cookie, checksum)];
  cookie[offsetof(lan1g_dhcp_cookie, checksum)] = 0;
  std::memcpy(&hw->mng_cookie, cookie, sizeof(cookie));

  // A cookie that does not check out leaves filtering on.
  const bool valid = stored == lan1g_calculate_checksum(cookie, sizeof(cookie)) &&
                     std::memcmp(cookie, kCookieSignature, sizeof(kCookieSignature)) == 0;
  if (valid && (hw->mng_cookie.status & LAN1G_MNG_DHCP_COOKIE_STATUS_PARSING) == 0) {
    hw->mac.tx_pkt_filtering = false;
  }
  return hw->mac.tx_pkt_filtering;
}

bool lan1g_enable_mng_pass_thru(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (!hw->mac.asf_firmware_present) return false;
  const std::uint32_t manc = lan1g_read_reg(hw, LAN1G_MANC);
  if ((manc & LAN1G_MANC_MNG_TO_HOST) == 0) return false;

  if (hw->mac.has_fwsm) {
    const std::uint32_t fwsm = lan1g_read_reg(hw, LAN1G_FWSM);
    const std::uint32_t control = lan1g_read_reg(hw, LAN1G_PASS_THRU_CTRL);
    return (control & LAN1G_PASS_THRU_OFF) == 0 &&
           (fwsm & LAN1G_FWSM_MODE_MASK) == LAN1G_FWSM_MODE_PT << LAN1G_FWSM_MODE_SHIFT;
  }
  if (hw->mac.type == lan1g_ralvo || hw->mac.type == lan1g_hawdon) {
    // A word that cannot be read says nothing about pass-through.
    std::uint16_t word = 0;
    if (lan1g_read_nvm(hw, LAN1G_NVM_INIT_CONTROL2, 1, &word) != LAN1G_SUCCESS) return false;
    const std::uint32_t control = lan1g_read_reg(hw, LAN1G_PASS_THRU_CTRL);
    return (control & LAN1G_PASS_THRU_OFF) == 0 && (word & LAN1G_NVM_MNG_MODE_MASK) == LAN1G_NVM_MNG_MODE_PT;
  }
  return (manc & LAN1G_MANC_PT_ON) != 0 && (manc & LAN1G_MANC_PT_VETO) == 0;
}
