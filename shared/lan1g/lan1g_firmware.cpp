// A new management firmware image loaded through the host interface RAM,
// and the flex manageability memory that lies at the same window.
#include <cstdint>

#include "lan1g_api.h"
#include "lan1g_manage.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

// Polls a register until `done` says so, `delay_ms` apart; whether it did.
template <typename Done>
bool Poll(lan1g_hw* hw, std::uint32_t reg, std::uint32_t polls, std::uint32_t delay_ms, Done done) {
  for (std::uint32_t i = 0; i < polls; ++i) {
    if (done(lan1g_read_reg(hw, reg))) return true;
    lan1g_msec_delay(delay_ms);
  }
  return false;
}

bool FlexIdle(lan1g_hw* hw) {
  return Poll(hw, LAN1G_MANC, lan1g_polls.flex_busy, LAN1G_FLEX_BUSY_DELAY_MS,
              [](std::uint32_t manc) { return (manc & LAN1G_MANC_FLEX_BUSY) == 0; });
}

// The part of the flex memory asked for lies wholly inside it. Compared
// without adding: an offset near the top of its range must not wrap round
// past the check.
bool FlexRangeValid(std::uint32_t offset, std::uint32_t length) {
  return length != 0 && offset <= LAN1G_FLEX_MEMORY_BYTES && length <= LAN1G_FLEX_MEMORY_BYTES - offset;
}

}  // namespace

std::int32_t lan1g_load_firmware(lan1g_hw* hw, const std::uint32_t* buffer, std::uint32_t length) {
  LAN1G_TRACE_ENTER();
  if (hw->mac.type <= lan1g_wexley) {
    LAN1G_DIAG("%s: Hardware doesn't support loading FW by the driver\n");
    return LAN1G_ERR_CONFIG;
  }
  std::uint32_t hicr = lan1g_read_reg(hw, LAN1G_HICR);
  if ((hicr & LAN1G_HICR_EN) == 0) {
    LAN1G_DIAG("%s: LAN1G_HOST_EN bit disabled.\n");
    return LAN1G_ERR_CONFIG;
  }
  if ((hicr & LAN1G_HICR_MEMORY_BASE_EN) == 0) {
    LAN1G_DIAG("%s: LAN1G_HICR_MEMORY_BASE_EN bit disabled.\n");
    return LAN1G_ERR_CONFIG;
  }
  if (buffer == nullptr || length == 0 || length % 4 != 0 || length > LAN1G_FW_IMAGE_MAX_BYTES) {
    LAN1G_DIAG("%s: Buffer length failure.\n");
    return LAN1G_ERR_INVALID_ARGUMENT;
  }

  // The firmware reset: request, then request and go together.
  (void)lan1g_read_reg(hw, LAN1G_FWSTS);  // read before the request; its value says nothing yet
  hicr = lan1g_read_reg(hw, LAN1G_HICR);
  lan1g_write_reg(hw, LAN1G_HICR, hicr | LAN1G_HICR_FW_RESET_ENABLE);
  lan1g_write_reg(hw, LAN1G_HICR, hicr | LAN1G_HICR_FW_RESET_ENABLE | LAN1G_HICR_FW_RESET);
  lan1g_write_flush(hw);

  if (!Poll(hw, LAN1G_FWSTS, lan1g_polls.fw_reset, 1,
            [](std::uint32_t fwsts) { return (fwsts & LAN1G_FWSTS_FWRI) != 0; })) {
    LAN1G_DIAG("%s: FW reset failed.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  if (!Poll(hw, LAN1G_FWSM, lan1g_polls.fw_valid, 1, [](std::uint32_t fwsm) {
        return (fwsm & LAN1G_FWSM_FW_VALID) != 0 &&
               (fwsm & LAN1G_FWSM_MODE_MASK) == LAN1G_FWSM_MODE_LOAD << LAN1G_FWSM_MODE_SHIFT;
      })) {
    LAN1G_DIAG("%s: FW reset failed.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }

  // The RAM shows 256 words of the image at a time; the base register
  // moves it along.
  const std::uint32_t words = length / 4;
  for (std::uint32_t k = 0; k < words; ++k) {
    if (k % LAN1G_FW_WINDOW_WORDS == 0) {
      lan1g_write_reg(hw, LAN1G_HIBBA, LAN1G_HIBBA_FIRST + (k / LAN1G_FW_WINDOW_WORDS) * LAN1G_HIBBA_STEP);
    }
    lan1g_write_reg_array(hw, LAN1G_HOST_IF, k % LAN1G_FW_WINDOW_WORDS, buffer[k]);
  }

  lan1g_write_reg(hw, LAN1G_HICR, lan1g_read_reg(hw, LAN1G_HICR) | LAN1G_HICR_C);
  if (!Poll(hw, LAN1G_HICR, lan1g_polls.fw_start, 1,
            [](std::uint32_t control) { return (control & LAN1G_HICR_C) == 0; })) {
    LAN1G_DIAG("%s: New FW did not start within timeout period.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_flex_read(lan1g_hw* hw, std::uint32_t offset, std::uint8_t* data, std::uint32_t length) {
  if (!hw->mac.asf_firmware_present) return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  if (!hw->mac.arc_subsystem_valid) {
    LAN1G_DIAG("%s: Flex Manageability registers and ARC subsystem not enabled.\n");
    return LAN1G_ERR_HOST_INTERFACE_COMMAND;
  }
  if (data == nullptr || !FlexRangeValid(offset, length)) return LAN1G_ERR_PARAM;
  // The bytes are reached directly in the mapped window; without one there
  // is nothing to reach them through.
  if (hw->hw_addr == 0) return LAN1G_ERR_CONFIG;
  if ((lan1g_read_reg(hw, LAN1G_MANC) & LAN1G_MANC_FLEX_ACCESS) == 0) return LAN1G_ERR_HOST_INTERFACE_COMMAND;

  for (std::uint32_t i = 0; i < length; ++i) {
    // Each byte is read twice, each time after the firmware lets go.
    for (int pass = 0; pass < 2; ++pass) {
      if (!FlexIdle(hw)) return LAN1G_ERR_HOST_INTERFACE_COMMAND;
      data[i] = lan1g_read_window8(hw, LAN1G_FLEX_MEMORY + offset + i);
    }
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_flex_write(lan1g_hw* hw, std::uint32_t offset, const std::uint8_t* data, std::uint32_t length) {
  if (!hw->mac.asf_firmware_present) return LAN1G_ERR_MAC_INIT;
  if (data == nullptr || !FlexRangeValid(offset, length)) return LAN1G_ERR_PARAM;
  if (hw->hw_addr == 0) return LAN1G_ERR_CONFIG;
  if ((lan1g_read_reg(hw, LAN1G_MANC) & LAN1G_MANC_FLEX_ACCESS) == 0) return LAN1G_ERR_HOST_INTERFACE_COMMAND;

  for (std::uint32_t i = 0; i < length; ++i) {
    if (!FlexIdle(hw)) return LAN1G_ERR_HOST_INTERFACE_COMMAND;
    lan1g_write_window8(hw, LAN1G_FLEX_MEMORY + offset + i, data[i]);
  }
  return LAN1G_SUCCESS;
}
