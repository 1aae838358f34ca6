// The generic MAC routines the chip files store in the MAC table or call:
// receive addresses, multicast hash, VLAN table, bus information, counters,
// stop, bus mastering, the hardware semaphore, NVM auto-read, LEDs,
// adaptive inter-frame spacing and a few small workarounds.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- addresses, filters, bus information, counters ----------------------------------
// Always 0; an all-zero address clears the entry's valid bit.
[[nodiscard]] std::int32_t lan1g_rar_set_generic(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index);
void lan1g_init_rx_addrs_generic(lan1g_hw* hw, std::uint16_t count);
[[nodiscard]] std::int32_t lan1g_check_alt_mac_addr_generic(lan1g_hw* hw);
void lan1g_get_mac_addr_generic(lan1g_hw* hw, std::uint8_t* address);
std::uint32_t lan1g_hash_mc_addr_generic(lan1g_hw* hw, std::uint8_t* address);
void lan1g_update_mc_addr_list_generic(lan1g_hw* hw, std::uint8_t* addresses, std::uint32_t count);
void lan1g_clear_vfta_generic(lan1g_hw* hw);
void lan1g_write_vfta_generic(lan1g_hw* hw, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] std::int32_t lan1g_get_bus_info_pci_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_get_bus_info_pcie_generic(lan1g_hw* hw);
void lan1g_set_lan_id_multi_port_pcie(lan1g_hw* hw);
void lan1g_set_lan_id_multi_port_pci(lan1g_hw* hw);
void lan1g_set_lan_id_single_port(lan1g_hw* hw);
void lan1g_clear_hw_cntrs_base_generic(lan1g_hw* hw);
// Reads the first `count` statistics registers of those the base clear does
// not reach; each family clears as many as it has.
constexpr std::uint32_t LAN1G_FAMILY_STATS_KELBIN = 12;
constexpr std::uint32_t LAN1G_FAMILY_STATS_PLIMSBY = 18;
constexpr std::uint32_t LAN1G_FAMILY_STATS_LOMREY = 21;  // also the sarrow family
constexpr std::uint32_t LAN1G_FAMILY_STATS_ALL = 30;     // the dunvick family and prattonlan
void lan1g_clear_family_hw_cntrs(lan1g_hw* hw, std::uint32_t count);

// ---- control ------------------------------------------------------------------------
// Masks interrupts and resets once; `stopped` records that it happened.
void lan1g_stop_adapter(lan1g_hw* hw, bool* stopped);
[[nodiscard]] std::int32_t lan1g_disable_pcie_master_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_enable_pcie_master_generic(lan1g_hw* hw);
void lan1g_set_pcie_no_snoop_generic(lan1g_hw* hw, std::uint32_t no_snoop);
[[nodiscard]] std::int32_t lan1g_get_hw_semaphore_generic(lan1g_hw* hw);
void lan1g_put_hw_semaphore_generic(lan1g_hw* hw);
// SW_FW_SYNC taken under the hardware semaphore that `take` gets and
// `lan1g_put_hw_semaphore_generic` gives back: up to `tries` looks 5 ms
// apart while software or firmware owns `mask` (-13 after the last, or at
// once when the semaphore fails). The release gives up after 10 refusals
// of the semaphore, leaving the bits set. `caller` names the chip file's
// operation in the traces.
[[nodiscard]] std::int32_t lan1g_acquire_swfw_sync_with(lan1g_hw* hw, std::uint16_t mask, std::uint32_t tries,
                                                        std::int32_t (*take)(lan1g_hw*), const char* caller);
void lan1g_release_swfw_sync_with(lan1g_hw* hw, std::uint16_t mask, std::int32_t (*take)(lan1g_hw*),
                                  const char* caller);
[[nodiscard]] std::int32_t lan1g_get_auto_rd_done_generic(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_valid_led_default_generic(lan1g_hw* hw, std::uint16_t* data);
[[nodiscard]] std::int32_t lan1g_id_led_init_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_setup_led_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_cleanup_led_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_blink_led_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_on_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_off_generic(lan1g_hw* hw);

void lan1g_reset_adaptive_generic(lan1g_hw* hw);
void lan1g_update_adaptive_generic(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_validate_mdi_setting_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_validate_mdi_setting_crossover_generic(lan1g_hw* hw);
void lan1g_pcix_mmrbc_workaround_generic(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_write_8bit_ctrl_reg_generic(lan1g_hw* hw, std::uint32_t reg, std::uint32_t offset,
                                                             std::uint8_t data);

// ---- station address ------------------------------------------------------------------
// The address the NVM auto-read left in receive address 0 becomes
// `perm_addr` and `addr`; always 0.
[[nodiscard]] std::int32_t lan1g_read_mac_addr_generic(lan1g_hw* hw);
