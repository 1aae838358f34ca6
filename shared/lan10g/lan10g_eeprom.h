// Word access to the 10-gigabit NVM: the EEPROM parameters, the EEPROM
// read and write registers, the SPI EEPROM driven pin by pin through the
// EEPROM control register, and the flash-software (FLSW) write interface.
// Offsets are in 16-bit words; SPI and FLSW addresses are bytes.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// EEPROM control (EEC).
constexpr std::uint32_t LAN10G_EEC_SK = 0x00000001;   // clock
constexpr std::uint32_t LAN10G_EEC_CS = 0x00000002;   // chip select, active low
constexpr std::uint32_t LAN10G_EEC_DI = 0x00000004;   // data to the EEPROM
constexpr std::uint32_t LAN10G_EEC_DO = 0x00000008;   // data from it
constexpr std::uint32_t LAN10G_EEC_REQ = 0x00000040;  // software asks for the pins
constexpr std::uint32_t LAN10G_EEC_GNT = 0x00000080;  // the hardware grants them
constexpr std::uint32_t LAN10G_EEC_ADDR_16 = 0x00000400;
constexpr std::uint32_t LAN10G_EEC_SIZE_SHIFT = 11;
constexpr std::uint32_t LAN10G_EEC_SIZE_MASK = 0x00007800;
// The EEPROM read register and EEWR: start, done, word address, data.
constexpr std::uint32_t LAN10G_EERD = 0x10014;
constexpr std::uint32_t LAN10G_EEWR = 0x10018;
constexpr std::uint32_t LAN10G_EERD_START = 0x00000001;
constexpr std::uint32_t LAN10G_EERD_DONE = 0x00000002;
constexpr std::uint32_t LAN10G_EERD_ADDR_SHIFT = 2;
constexpr std::uint32_t LAN10G_EERD_DATA_SHIFT = 16;
// Which of the two done polling watches.
constexpr std::uint32_t LAN10G_NVM_POLL_READ = 0;
constexpr std::uint32_t LAN10G_NVM_POLL_WRITE = 1;
// Flash-software interface.
constexpr std::uint32_t LAN10G_FLSWCTL = 0x15F48;
constexpr std::uint32_t LAN10G_FLSWDATA = 0x15F4C;
constexpr std::uint32_t LAN10G_FLSWCNT = 0x15F50;
constexpr std::uint32_t LAN10G_FLSWCTL_ADDR_MASK = 0x00FFFFFF;
constexpr std::uint32_t LAN10G_FLSWCTL_CMD_SHIFT = 24;
constexpr std::uint32_t LAN10G_FLSWCTL_CMD_MAX = 0xF;
constexpr std::uint32_t LAN10G_FLSWCTL_CMD_WRITE = 1;
constexpr std::uint32_t LAN10G_FLSWCTL_ACCEPTED = 0x10000000;
constexpr std::uint32_t LAN10G_FLSWCTL_ERROR = 0x20000000;
constexpr std::uint32_t LAN10G_FLSWCTL_DONE = 0x40000000;
constexpr std::uint32_t LAN10G_FLSWCTL_BUSY = 0x80000000;
constexpr std::uint32_t LAN10G_FLSWCNT_MAX_BYTES = 4095;
// SPI opcodes.
constexpr std::uint8_t LAN10G_SPI_WREN = 0x06;
constexpr std::uint8_t LAN10G_SPI_WRITE = 0x02;
constexpr std::uint8_t LAN10G_SPI_READ = 0x03;
constexpr std::uint8_t LAN10G_SPI_RDSR = 0x05;
constexpr std::uint8_t LAN10G_SPI_A8 = 0x08;  // address bit 8 of an 8-bit-address part
constexpr std::uint8_t LAN10G_SPI_STATUS_BUSY = 0x01;
constexpr std::uint16_t LAN10G_SPI_MAX_BURST_WORDS = 256;
constexpr std::uint16_t LAN10G_SPI_PAGE_PROBE_WORDS = 128;
constexpr std::uint32_t LAN10G_EEPROM_BUSY_WAIT_MS = 10;

// The words of an NVM of the EEC's size code: 2^(code + 6), with the codes
// whose size does not fit 16 bits held at 0x8000 words.
std::uint16_t lan10g_eeprom_size_words(std::uint32_t eec);

[[nodiscard]] std::int32_t lan10g_init_eeprom_params_generic(lan10g_hw* hw);

// Register access: only the first offset is checked against the size for
// reads; writes refuse a range that does not fit.
[[nodiscard]] std::int32_t lan10g_read_eerd_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_read_eerd_buffer_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                           std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_write_eewr_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan10g_write_eewr_buffer_generic(lan10g_hw* hw, std::uint16_t offset,
                                                            std::uint16_t words, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_poll_eerd_eewr_done(lan10g_hw* hw, std::uint32_t ee_reg);

// Bit-bang access; it holds SW/FW resource 0x1 and the pins' grant.
[[nodiscard]] std::int32_t lan10g_read_eeprom_bit_bang_generic(lan10g_hw* hw, std::uint16_t offset,
                                                               std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_read_eeprom_buffer_bit_bang_generic(lan10g_hw* hw, std::uint16_t offset,
                                                                      std::uint16_t words, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_write_eeprom_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan10g_write_eeprom_buffer_bit_bang_generic(lan10g_hw* hw, std::uint16_t offset,
                                                                       std::uint16_t words, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_detect_eeprom_page_size_generic(lan10g_hw* hw, std::uint16_t offset);
[[nodiscard]] std::int32_t lan10g_read_eeprom_buffer_bit_bang(lan10g_hw* hw, std::uint16_t offset,
                                                              std::uint16_t words, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_write_eeprom_buffer_bit_bang(lan10g_hw* hw, std::uint16_t offset,
                                                               std::uint16_t words, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_acquire_eeprom(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_ready_eeprom(lan10g_hw* hw);
void lan10g_standby_eeprom(lan10g_hw* hw);
void lan10g_shift_out_eeprom_bits(lan10g_hw* hw, std::uint16_t data, std::uint16_t count);
std::uint16_t lan10g_shift_in_eeprom_bits(lan10g_hw* hw, std::uint16_t count);
void lan10g_raise_eeprom_clk(lan10g_hw* hw, std::uint32_t* eec);
void lan10g_lower_eeprom_clk(lan10g_hw* hw, std::uint32_t* eec);
void lan10g_release_eeprom(lan10g_hw* hw);

// FLSW writes; the caller holds SW/FW resource 0x1.
[[nodiscard]] std::int32_t lan10g_write_eeprom_flsw_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data);
[[nodiscard]] std::int32_t lan10g_write_eeprom_buffer_flsw_generic(lan10g_hw* hw, std::uint16_t offset,
                                                                   std::uint16_t words, std::uint16_t* data);
[[nodiscard]] std::int32_t lan10g_write_flsw_command(lan10g_hw* hw, std::uint32_t command, std::uint32_t address);
[[nodiscard]] std::int32_t lan10g_set_flsw_count(lan10g_hw* hw, std::uint32_t bytes);
// `busy` (may be null) receives bit 31 of the last value read.
[[nodiscard]] std::int32_t lan10g_poll_flsw_done(lan10g_hw* hw, std::uint8_t* busy, std::uint8_t check_error);
