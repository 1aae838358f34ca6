#include "lan10g_tessal.h"

#include "lan10g_api.h"
#include "lan10g_bypass.h"
#include "lan10g_common.h"
#include "lan10g_device_ids.h"
#include "lan10g_host_interface.h"
#include "lan10g_mbx.h"
#include "lan10g_osdep.h"
#include "lan10g_phy.h"
#include "lan10g_polls.h"
#include "lan10g_tessal_nvm.h"

std::int32_t lan10g_init_ops_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  (void)lan10g_init_phy_ops_generic(hw);  // cannot fail; the MAC filler's status is the filler's
  const std::int32_t status = lan10g_init_ops_generic(hw);
  if (lan10g_is_reduced_platform_of(hw->device_id, lan10g_mac_tessal)) hw->mac.reduced_platform = 1;
  lan10g_init_eeprom_ops_tessal(hw);

  hw->phy.ops.init_phy_ops = lan10g_init_phy_ops_generic;
  hw->phy.ops.reset_phy = nullptr;

  lan10g_mac_ops& mac = hw->mac.ops;
  mac.reset_hw = lan10g_reset_hw_tessal;
  mac.enable_relaxed_ordering = lan10g_enable_relaxed_ordering_gen2;
  mac.get_media_type = lan10g_get_media_type_tessal;
  mac.get_supported_physical_layer = lan10g_get_supported_physical_layer_tessal;
  mac.read_analog_reg8 = nullptr;
  mac.write_analog_reg8 = nullptr;
  mac.start_hw = lan10g_start_hw_tessal;
  mac.get_device_caps = lan10g_get_device_caps_generic;
  mac.acquire_swfw_sync = lan10g_acquire_swfw_sync_tessal;
  mac.release_swfw_sync = lan10g_release_swfw_sync_tessal;
  mac.disable_sec_rx_path = lan10g_disable_sec_rx_path_generic;
  mac.enable_sec_rx_path = lan10g_enable_sec_rx_path_generic;
  lan10g_init_filter_ops_generic(hw);
  hw->mac.rar_highest_used = 1;
  mac.get_link_capabilities = lan10g_get_link_capabilities_tessal;
  if (hw->mac.reduced_platform == 0) mac.setup_link = lan10g_setup_mac_link_tessal;
  mac.setup_packet_buffers = lan10g_setup_packet_buffers_generic;
  mac.check_link = lan10g_check_mac_link_generic;
  mac.get_thermal_sensor_data = lan10g_get_thermal_sensor_data_tessal;
  mac.init_thermal_sensor_thresh = lan10g_init_thermal_sensor_thresh_tessal;

  lan10g_set_mac_sizes(hw, {.rar_count = 128, .rx_buffer_kb = 384, .tx_queue_count = 128, .rx_queue_count = 128});
  lan10g_read_fw_mng_present(hw);

  hw->mbx.ops.init_mbx_params = lan10g_init_mbx_params_pf;
  mac.blink_led_start = lan10g_blink_led_start_tessal;
  mac.blink_led_stop = lan10g_blink_led_stop_tessal;
  mac.get_rx_up2tc_map = lan10g_get_rx_up2tc_map_generic;
  // The firmware's host interface (this generation reads its own sensor).
  mac.set_fw_drv_ver = lan10g_set_fw_drv_ver_generic;
  // The bypass controller's link, for the boards that carry one.
  lan10g_init_bypass_ops(hw);
  return status;
}

// ---- reset and start ----
namespace {

constexpr std::uint32_t kResetSettleMs = 100;
constexpr std::uint32_t kReducedPlatformResetMs = 1000;
// 384 KB for class 0, in bytes.
constexpr std::uint32_t kRxBufferClass0 = 384 << 10;

}  // namespace

std::int32_t lan10g_reset_hw_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = lan10g_stop_adapter(hw);
  if (status != LAN10G_SUCCESS) return status;
  lan10g_clear_tx_pending(hw);

  // A double reset, when one is asked for, is decided by its second round.
  bool again = true;
  while (again) {
    const bool done = lan10g_issue_mac_reset(hw, LAN10G_CTRL_RST);
    if (hw->mac.reduced_platform != 0) lan10g_msec_delay(kReducedPlatformResetMs);
    status = LAN10G_SUCCESS;
    if (!done) {
      status = LAN10G_ERR_RESET_FAILED;
      LAN10G_DIAG("%s: Reset polling failed to complete.\n");
    }
    lan10g_msec_delay(kResetSettleMs);
    again = (hw->mac.reset_flags & LAN10G_RESET_TWICE) != 0;
    hw->mac.reset_flags &= static_cast<std::uint8_t>(~LAN10G_RESET_TWICE);
  }

  lan10g_write_reg(hw, LAN10G_RXPBSIZE(0), kRxBufferClass0);
  lan10g_reset_mac_addrs(hw);

  if ((lan10g_read_reg(hw, LAN10G_FWSM) & LAN10G_FWSM_TS_ENABLED) != 0) hw->mac.external_thermal_sensor = 1;
  return status;
}

std::int32_t lan10g_start_hw_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = lan10g_start_hw_generic(hw);
  if (status != LAN10G_SUCCESS) return status;
  return lan10g_start_hw_gen2(hw);
}

// ---- media, link and physical layers ----
lan10g_media lan10g_get_media_type_tessal(lan10g_hw*) { return lan10g_media_copper; }

std::uint32_t lan10g_get_supported_physical_layer_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  return lan10g_get_copper_physical_layers(hw);
}

std::int32_t lan10g_get_link_capabilities_tessal(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg) {
  if (hw->mac.reduced_platform != 0) {
    *speed = LAN10G_SPEED_1GB_FULL;
    *autoneg = false;
    return LAN10G_SUCCESS;
  }
  return lan10g_get_copper_link_capabilities_generic(hw, speed, autoneg);
}

std::int32_t lan10g_setup_mac_link_tessal(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg) {
  LAN10G_TRACE_ENTER();
  return lan10g_setup_phy_link_speed(hw, speed, wait_for_autoneg);
}

// ---- semaphores ----
namespace {

constexpr std::uint32_t kSemaphorePollUs = 50;
constexpr std::uint32_t kSwfwRetryMs = 5;
constexpr std::uint16_t kAllSoftwareBits = 0xF;

void ReleaseSmbi(lan10g_hw* hw) {
  if (hw->mac.no_semaphores != 0) return;
  lan10g_write_reg(hw, LAN10G_SWSM, lan10g_read_reg(hw, LAN10G_SWSM) & ~LAN10G_SWSM_SMBI);
  lan10g_write_flush(hw);
}

}  // namespace

std::int32_t lan10g_get_swfw_sync_semaphore(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->mac.no_semaphores == 0) {
    // The read that finds SMBI clear takes it.
    bool taken = false;
    for (std::uint32_t i = 0; i < lan10g_polls.smbi && !taken; ++i) {
      taken = (lan10g_read_reg(hw, LAN10G_SWSM) & LAN10G_SWSM_SMBI) == 0;
      if (!taken) lan10g_usec_delay(kSemaphorePollUs);
    }
    if (!taken) {
      LAN10G_DIAG("%s: Software semaphore SMBI between device drivers not granted.\n");
      return LAN10G_ERR_EEPROM;
    }
  }
  // So does the read that finds REGSMP clear.
  for (std::uint32_t i = 0; i < lan10g_polls.regsmp; ++i) {
    if ((lan10g_read_reg(hw, LAN10G_SW_FW_SYNC) & LAN10G_SWFW_REGSMP) == 0) return LAN10G_SUCCESS;
    lan10g_usec_delay(kSemaphorePollUs);
  }
  LAN10G_DIAG("%s: REGSMP Software NVM semaphore not granted.\n");
  // REGSMP is the holder's: only SMBI was taken.
  ReleaseSmbi(hw);
  return LAN10G_ERR_EEPROM;
}

void lan10g_release_swfw_sync_semaphore(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (hw->mac.no_semaphores == 0) {
    lan10g_write_reg(hw, LAN10G_SWSM, lan10g_read_reg(hw, LAN10G_SWSM) & ~LAN10G_SWSM_SMBI);
  }
  lan10g_write_reg(hw, LAN10G_SW_FW_SYNC, lan10g_read_reg(hw, LAN10G_SW_FW_SYNC) & ~LAN10G_SWFW_REGSMP);
  lan10g_write_flush(hw);
}

std::int32_t lan10g_acquire_swfw_sync_tessal(lan10g_hw* hw, std::uint16_t mask) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t sw_bits = mask;
  // The host-interface resource has no firmware bit; the NVM has the hardware's.
  const std::uint32_t fw_bits = mask == LAN10G_SWFW_HOST_INTERFACE ? 0 : sw_bits << LAN10G_SWFW_FW_SHIFT;
  const std::uint32_t hw_bits = mask == LAN10G_SWFW_EEPROM ? LAN10G_SWFW_HW_NVM : 0;
  const std::uint32_t owners = sw_bits | fw_bits | hw_bits;

  for (std::uint32_t attempt = 0; attempt < lan10g_polls.swfw_sync; ++attempt) {
    if (lan10g_get_swfw_sync_semaphore(hw) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
    const std::uint32_t swfw = lan10g_read_reg(hw, LAN10G_SW_FW_SYNC);
    if ((swfw & owners) == 0) {
      lan10g_write_reg(hw, LAN10G_SW_FW_SYNC, swfw | sw_bits);
      lan10g_release_swfw_sync_semaphore(hw);
      return LAN10G_SUCCESS;
    }
    lan10g_release_swfw_sync_semaphore(hw);
    lan10g_msec_delay(kSwfwRetryMs);
  }

  if (mask == LAN10G_SWFW_HOST_INTERFACE) {
    LAN10G_DIAG("%s: Failed to get SW only semaphore");
    return LAN10G_ERR_SWFW_SYNC;
  }
  // The read that finds REGSMP clear takes it: look again only under it.
  if (lan10g_get_swfw_sync_semaphore(hw) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  const std::uint32_t swfw = lan10g_read_reg(hw, LAN10G_SW_FW_SYNC);
  if ((swfw & (fw_bits | hw_bits)) != 0) {
    // Firmware or the hardware kept it too long: it is taken over.
    lan10g_write_reg(hw, LAN10G_SW_FW_SYNC, swfw | sw_bits);
    lan10g_release_swfw_sync_semaphore(hw);
    lan10g_msec_delay(kSwfwRetryMs);
    return LAN10G_SUCCESS;
  }
  if ((swfw & sw_bits) != 0) {
    // A driver that went away left its bits: clear every software bit so
    // the next attempt can have them.
    lan10g_release_swfw_sync_semaphore(hw);
    lan10g_release_swfw_sync_tessal(hw, kAllSoftwareBits);
    return LAN10G_ERR_SWFW_SYNC;
  }
  // Let go since the last attempt: the caller has it once its bits are set.
  lan10g_write_reg(hw, LAN10G_SW_FW_SYNC, swfw | sw_bits);
  lan10g_release_swfw_sync_semaphore(hw);
  return LAN10G_SUCCESS;
}

void lan10g_release_swfw_sync_tessal(lan10g_hw* hw, std::uint16_t mask) {
  LAN10G_TRACE_ENTER();
  // Given back even without the semaphore: a resource left held is lost to all.
  (void)lan10g_get_swfw_sync_semaphore(hw);
  lan10g_write_reg(hw, LAN10G_SW_FW_SYNC, lan10g_read_reg(hw, LAN10G_SW_FW_SYNC) & ~std::uint32_t{mask});
  lan10g_release_swfw_sync_semaphore(hw);
}

// ---- LED blinking ----
namespace {

std::uint32_t LedBits(std::uint32_t index, std::uint32_t bits) { return bits << (8 * index); }

}  // namespace

std::int32_t lan10g_blink_led_start_tessal(lan10g_hw* hw, std::uint32_t index) {
  LAN10G_TRACE_ENTER();
  if (index >= LAN10G_LED_COUNT) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint32_t speed = 0;
  bool link_up = false;
  (void)lan10g_check_link(hw, &speed, &link_up, false);  // a link not reported counts as down
  if (!link_up) {
    // The LED blinks only on a link: force one.
    lan10g_write_reg(hw, LAN10G_MACC, lan10g_read_reg(hw, LAN10G_MACC) | LAN10G_MACC_FORCE_LINK);
  }
  std::uint32_t ledctl = lan10g_read_reg(hw, LAN10G_LEDCTL);
  ledctl = (ledctl & ~LedBits(index, LAN10G_LED_MODE_MASK)) | LedBits(index, LAN10G_LED_BLINK);
  lan10g_write_reg(hw, LAN10G_LEDCTL, ledctl);
  lan10g_write_flush(hw);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_blink_led_stop_tessal(lan10g_hw* hw, std::uint32_t index) {
  LAN10G_TRACE_ENTER();
  if (index >= LAN10G_LED_COUNT) return LAN10G_ERR_INVALID_ARGUMENT;
  std::uint32_t ledctl = lan10g_read_reg(hw, LAN10G_LEDCTL);
  ledctl = (ledctl & ~LedBits(index, LAN10G_LED_MODE_MASK | LAN10G_LED_BLINK)) |
           LedBits(index, LAN10G_LED_LINK_ACTIVE);
  lan10g_write_reg(hw, LAN10G_LEDCTL, ledctl);
  lan10g_write_reg(hw, LAN10G_MACC, lan10g_read_reg(hw, LAN10G_MACC) & ~LAN10G_MACC_FORCE_LINK);
  lan10g_write_flush(hw);
  return LAN10G_SUCCESS;
}

// ---- thermal sensor ----
namespace {

constexpr std::uint32_t kThermalDevice = 0x1E;
constexpr std::uint32_t kTemperature = 0xC820;
constexpr std::uint32_t kCautionThreshold = 0xC421;
constexpr std::uint32_t kMaxOperatingThreshold = 0xC423;
constexpr std::uint8_t kOnBoardLocation = 1;

std::uint8_t HighByte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

// Whether this function reads the sensor: LAN10G_NOT_IMPLEMENTED on any
// other MAC and on the second function, LAN10G_ERR_THERMAL_SENSOR without
// one, else 0.
std::int32_t SensorReadable(lan10g_hw* hw) {
  if (hw->mac.type != lan10g_mac_tessal) return LAN10G_NOT_IMPLEMENTED;
  if ((lan10g_read_reg(hw, LAN10G_STATUS) & LAN10G_STATUS_LAN_ID_1) != 0) return LAN10G_NOT_IMPLEMENTED;
  if (hw->mac.external_thermal_sensor == 0) return LAN10G_ERR_THERMAL_SENSOR;
  return LAN10G_SUCCESS;
}

}  // namespace

std::int32_t lan10g_get_thermal_sensor_data_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::int32_t status = SensorReadable(hw);
  if (status != LAN10G_SUCCESS) return status;
  std::uint16_t value = 0;
  status = lan10g_read_phy_reg(hw, kTemperature, kThermalDevice, &value);
  if (status == LAN10G_SUCCESS) hw->mac.thermal_sensors[0].temperature = HighByte(value);
  return status;
}

std::int32_t lan10g_init_thermal_sensor_thresh_tessal(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  for (lan10g_thermal_sensor& sensor : hw->mac.thermal_sensors) sensor = {};
  std::int32_t status = SensorReadable(hw);
  if (status != LAN10G_SUCCESS) return status;
  std::uint16_t caution = 0;
  std::uint16_t max_operating = 0;
  status = lan10g_read_phy_reg(hw, kCautionThreshold, kThermalDevice, &caution);
  if (status != LAN10G_SUCCESS) return status;
  status = lan10g_read_phy_reg(hw, kMaxOperatingThreshold, kThermalDevice, &max_operating);
  if (status != LAN10G_SUCCESS) return status;
  lan10g_thermal_sensor& sensor = hw->mac.thermal_sensors[0];
  sensor.location = kOnBoardLocation;
  sensor.caution_threshold = HighByte(caution);
  sensor.max_op_threshold = HighByte(max_operating);
  return LAN10G_SUCCESS;
}
