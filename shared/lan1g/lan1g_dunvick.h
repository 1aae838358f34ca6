// The dunvick family (MAC types 13 dunvick, 14 dunvick_2, 15 ombrey, 16 ralvo,
// 17 hawdon): PCI Express MACs. Types 13 and 14 are dual-port parts with the
// quarn_2 PHY (also as fiber and internal-SerDes parts) and an SPI EEPROM;
// type 15 has an m88 PHY, types 16 and 17 the grunde PHY, each with an SPI
// EEPROM or a flash behind the write register. This file holds the filler,
// the parameters, the semaphores, the low-power link-up controls and the NVM
// operations; reset, initialisation and link are in lan1g_dunvick_mac.h.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// The hand-off: installs the three init_params operations.
void lan1g_init_function_pointers_dunvick(lan1g_hw* hw);

// Media by device ID, the MAC operations, and the stuck inter-port bit
// cleared on the first port of the card.
[[nodiscard]] std::int32_t lan1g_init_mac_params_dunvick(lan1g_hw* hw);
// SPI geometry, or a 2048-word flash on types 15-17 when the straps say so.
[[nodiscard]] std::int32_t lan1g_init_nvm_params_dunvick(lan1g_hw* hw);
// Copper only; -2 for a MAC type outside 13-17 or a PHY identifier that is
// not the type's.
[[nodiscard]] std::int32_t lan1g_init_phy_params_dunvick(lan1g_hw* hw);

// Types 13 and 14 take their identifier as given, without reading the PHY.
[[nodiscard]] std::int32_t lan1g_get_phy_id_dunvick(lan1g_hw* hw);

// ---- semaphores ----------------------------------------------------------------------------
// Inter-port bit, then the bit shared with firmware; -1 when firmware never
// lets go (both bits released).
[[nodiscard]] std::int32_t lan1g_get_hw_semaphore_dunvick(lan1g_hw* hw);
void lan1g_put_hw_semaphore_dunvick(lan1g_hw* hw);
// The MDIO ownership bit; -2 after 10 refusals.
[[nodiscard]] std::int32_t lan1g_get_hw_semaphore_ombrey(lan1g_hw* hw);
void lan1g_put_hw_semaphore_ombrey(lan1g_hw* hw);
// The ownership bit for PHY and NVM alike on types 16 and 17.
[[nodiscard]] std::int32_t lan1g_get_hw_semaphore_ralvo(lan1g_hw* hw);
void lan1g_put_hw_semaphore_ralvo(lan1g_hw* hw);

// ---- low-power link-up -----------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_set_d0_lplu_state_dunvick(lan1g_hw* hw, bool active);
[[nodiscard]] std::int32_t lan1g_set_d0_lplu_state_ralvo(lan1g_hw* hw, bool active);
[[nodiscard]] std::int32_t lan1g_set_d3_lplu_state_ralvo(lan1g_hw* hw, bool active);

// ---- NVM -------------------------------------------------------------------------------------
[[nodiscard]] std::int32_t lan1g_acquire_nvm_dunvick(lan1g_hw* hw);
void lan1g_release_nvm_dunvick(lan1g_hw* hw);
// The caller's words are left as they are: the NVM receives a copy with the
// family's fixed bits applied.
[[nodiscard]] std::int32_t lan1g_write_nvm_dunvick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                   std::uint16_t* data);
// One word per write-register request.
[[nodiscard]] std::int32_t lan1g_write_nvm_eewr_dunvick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                        std::uint16_t* data);
// The checksum word, and on flash the commit of the shadow to the flash.
[[nodiscard]] std::int32_t lan1g_update_nvm_checksum_dunvick(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_validate_nvm_checksum_dunvick(lan1g_hw* hw);
// Flash images whose word 0x23 lacks bit 15 get it, and a new checksum.
[[nodiscard]] std::int32_t lan1g_fix_nvm_checksum_dunvick(lan1g_hw* hw);
[[nodiscard]] std::int32_t lan1g_valid_led_default_dunvick(lan1g_hw* hw, std::uint16_t* data);
// Applies the fixed bits to the words of `data`, which hold NVM words
// `offset` to `offset` + `words` - 1.
void lan1g_validate_nvm_bits_dunvick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data);

// -9 when the manageability configuration cycle never completes.
[[nodiscard]] std::int32_t lan1g_get_cfg_done_dunvick(lan1g_hw* hw);
