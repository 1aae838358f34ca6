// The operation set of the tessal generation: its reset, the two-level
// semaphore of its firmware resource register, LED blinking, the thermal
// sensor behind its PHY, link capabilities and physical layers.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// MAC control: bit 0 and bits 16-18 force the link up (blinking needs one).
constexpr std::uint32_t LAN10G_MACC = 0x04330;
constexpr std::uint32_t LAN10G_MACC_FORCE_LINK = 0x00070001;
// Firmware status bit 0: an external thermal sensor is fitted.
constexpr std::uint32_t LAN10G_FWSM_TS_ENABLED = 0x1;
// Status bit 2: the second function of the port pair.
constexpr std::uint32_t LAN10G_STATUS_LAN_ID_1 = 0x4;
// The firmware resource register's own guard, taken by the read that finds
// it clear, and the bit the hardware holds while it uses the NVM.
constexpr std::uint32_t LAN10G_SWFW_REGSMP = 0x80000000;
constexpr std::uint32_t LAN10G_SWFW_HW_NVM = 0x10;

[[nodiscard]] std::int32_t lan10g_init_ops_tessal(lan10g_hw* hw);

// A reset whose bits do not clear answers LAN10G_ERR_RESET_FAILED but goes
// on; when a double reset is asked for, the second one decides.
[[nodiscard]] std::int32_t lan10g_reset_hw_tessal(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_start_hw_tessal(lan10g_hw* hw);
lan10g_media lan10g_get_media_type_tessal(lan10g_hw* hw);
std::uint32_t lan10g_get_supported_physical_layer_tessal(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_get_link_capabilities_tessal(lan10g_hw* hw, std::uint32_t* speed, bool* autoneg);
[[nodiscard]] std::int32_t lan10g_setup_mac_link_tessal(lan10g_hw* hw, std::uint32_t speed, bool wait_for_autoneg);

// SMBI, then REGSMP: 0, or LAN10G_ERR_EEPROM when either is not granted
// (nothing is left taken).
[[nodiscard]] std::int32_t lan10g_get_swfw_sync_semaphore(lan10g_hw* hw);
void lan10g_release_swfw_sync_semaphore(lan10g_hw* hw);
// Takes the resources of `mask`: 0, or LAN10G_ERR_SWFW_SYNC. A resource
// firmware or the hardware keeps for 200 attempts is taken over.
[[nodiscard]] std::int32_t lan10g_acquire_swfw_sync_tessal(lan10g_hw* hw, std::uint16_t mask);
void lan10g_release_swfw_sync_tessal(lan10g_hw* hw, std::uint16_t mask);

// LED indexes from 4 up have no LED: LAN10G_ERR_INVALID_ARGUMENT, nothing written.
[[nodiscard]] std::int32_t lan10g_blink_led_start_tessal(lan10g_hw* hw, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_blink_led_stop_tessal(lan10g_hw* hw, std::uint32_t index);

// Only the first function of a tessal reads the sensor: LAN10G_NOT_IMPLEMENTED
// elsewhere, LAN10G_ERR_THERMAL_SENSOR without an external sensor.
[[nodiscard]] std::int32_t lan10g_get_thermal_sensor_data_tessal(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_init_thermal_sensor_thresh_tessal(lan10g_hw* hw);
