// The oldest MAC (kelbin, MAC type 1): its operations. A fiber-only
// controller with a 64-word Microwire EEPROM, 15 receive addresses, no PHY
// of its own and the older register layout (see
// lan1g_translate_register_kelbin in lan1g_osdep.h).
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// The hand-off: installs the three init_params operations.
void lan1g_init_function_pointers_kelbin(lan1g_hw* hw);

// Parameters and the rest of the slots; always 0.
[[nodiscard]] std::int32_t lan1g_init_mac_params_kelbin(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_nvm_params_kelbin(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_phy_params_kelbin(lan1g_hw* hw);

// PCI, speed and width unknown; always 0.
[[nodiscard]] std::int32_t lan1g_get_bus_info_kelbin(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_reset_hw_kelbin(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_init_hw_kelbin(lan1g_hw* hw);
// The generic flow-control default without transmit pause (and without
// receive pause when mac.report_tx_early is set), then fiber link set-up.
[[nodiscard]] std::int32_t lan1g_setup_link_kelbin(lan1g_hw* hw);

[[nodiscard]] std::int32_t lan1g_led_on_kelbin(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_led_off_kelbin(lan1g_hw* hw);

// Always 0; an all-zero address leaves the entry invalid.
[[nodiscard]] std::int32_t lan1g_rar_set_kelbin(lan1g_hw* hw, std::uint8_t* address, std::uint32_t index);
void lan1g_clear_hw_cntrs_kelbin(lan1g_hw* hw);
// perm_addr and addr from NVM words 0-2, low byte first.
[[nodiscard]] std::int32_t lan1g_read_mac_addr_kelbin(lan1g_hw* hw);
