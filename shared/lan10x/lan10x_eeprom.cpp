#include <cstring>

#include "lan10x_hw.h"
#include "lan10x_osdep.h"

namespace {

constexpr std::uint32_t kLineDelayUs = 50;
constexpr std::uint32_t kReadyPolls = 200;
constexpr std::uint16_t kOpRead = 0b110;
constexpr std::uint16_t kOpWrite = 0b101;
constexpr std::uint16_t kOpWriteEnable = 0b10011;
constexpr std::uint16_t kOpWriteDisable = 0b10000;
constexpr std::uint32_t kAddressBits = 6;

void write_lines(lan10x_hw* hw, std::uint32_t eecd) { lan10x_write_reg(hw, LAN10X_EECD, eecd); }

bool shadow_valid(const lan10x_hw* hw) { return (hw->eeprom_shadow[10] & 0xC000) == 0x4000; }

void send_command(lan10x_hw* hw, std::uint16_t opcode, std::uint32_t opcode_bits, std::uint32_t address) {
  lan10x_shift_out_bits(hw, opcode, opcode_bits);
  lan10x_shift_out_bits(hw, static_cast<std::uint16_t>(address & 0x3F), kAddressBits);
}

}  // namespace

void lan10x_raise_clock(lan10x_hw* hw, std::uint32_t* eecd) {
  *eecd |= LAN10X_EECD_SK;
  write_lines(hw, *eecd);
  HwlDelayMicroseconds(kLineDelayUs);
}

void lan10x_lower_clock(lan10x_hw* hw, std::uint32_t* eecd) {
  *eecd &= ~LAN10X_EECD_SK;
  write_lines(hw, *eecd);
  HwlDelayMicroseconds(kLineDelayUs);
}

void lan10x_setup_eeprom(lan10x_hw* hw) {
  std::uint32_t eecd = lan10x_read_reg(hw, LAN10X_EECD) & ~(LAN10X_EECD_SK | LAN10X_EECD_DI);
  write_lines(hw, eecd);
  eecd |= LAN10X_EECD_CS;
  write_lines(hw, eecd);
}

void lan10x_standby_eeprom(lan10x_hw* hw) {
  std::uint32_t eecd = lan10x_read_reg(hw, LAN10X_EECD) & ~(LAN10X_EECD_CS | LAN10X_EECD_SK);
  write_lines(hw, eecd);
  HwlDelayMicroseconds(kLineDelayUs);
  lan10x_raise_clock(hw, &eecd);
  eecd |= LAN10X_EECD_CS;
  write_lines(hw, eecd);
  HwlDelayMicroseconds(kLineDelayUs);
  lan10x_lower_clock(hw, &eecd);
}

void lan10x_clock_eeprom(lan10x_hw* hw) {
  const std::uint32_t eecd = lan10x_read_reg(hw, LAN10X_EECD);
  write_lines(hw, eecd | LAN10X_EECD_SK);
  HwlDelayMicroseconds(kLineDelayUs);
  write_lines(hw, eecd & ~LAN10X_EECD_SK);
  HwlDelayMicroseconds(kLineDelayUs);
}

void lan10x_cleanup_eeprom(lan10x_hw* hw) {
  const std::uint32_t eecd = lan10x_read_reg(hw, LAN10X_EECD) & ~(LAN10X_EECD_CS | LAN10X_EECD_DI);
  write_lines(hw, eecd);
  lan10x_clock_eeprom(hw);
}

void lan10x_shift_out_bits(lan10x_hw* hw, std::uint16_t value, std::uint32_t count) {
  std::uint32_t eecd = lan10x_read_reg(hw, LAN10X_EECD) & ~(LAN10X_EECD_DI | LAN10X_EECD_DO);
  for (std::uint32_t bit = count; bit-- > 0;) {
    if ((value >> bit) & 1) {
      eecd |= LAN10X_EECD_DI;
    } else {
      eecd &= ~LAN10X_EECD_DI;
    }
    write_lines(hw, eecd);
    HwlDelayMicroseconds(kLineDelayUs);
    lan10x_raise_clock(hw, &eecd);
    lan10x_lower_clock(hw, &eecd);
  }
  eecd &= ~LAN10X_EECD_DI;
  write_lines(hw, eecd);
}

std::uint16_t lan10x_shift_in_bits(lan10x_hw* hw) {
  std::uint32_t eecd = lan10x_read_reg(hw, LAN10X_EECD) & ~(LAN10X_EECD_DI | LAN10X_EECD_DO);
  std::uint16_t data = 0;
  for (int i = 0; i < 16; ++i) {
    data = static_cast<std::uint16_t>(data << 1);
    lan10x_raise_clock(hw, &eecd);
    const std::uint32_t lines = lan10x_read_reg(hw, LAN10X_EECD);
    if (lines & LAN10X_EECD_DO) data |= 1;
    eecd = lines & ~(LAN10X_EECD_DI | LAN10X_EECD_DO);
    lan10x_lower_clock(hw, &eecd);
  }
  return data;
}

bool lan10x_wait_eeprom_command(lan10x_hw* hw) {
  lan10x_standby_eeprom(hw);
  for (std::uint32_t poll = 0; poll < kReadyPolls; ++poll) {
    if (lan10x_read_reg(hw, LAN10X_EECD) & LAN10X_EECD_DO) return true;
    HwlDelayMicroseconds(kLineDelayUs);
  }
  return false;
}

std::uint16_t lan10x_read_eeprom(lan10x_hw* hw, std::uint32_t address) {
  lan10x_setup_eeprom(hw);
  send_command(hw, kOpRead, 3, address);
  const std::uint16_t data = lan10x_shift_in_bits(hw);
  lan10x_standby_eeprom(hw);
  return data;
}

bool lan10x_write_eeprom(lan10x_hw* hw, std::uint32_t address, std::uint16_t value) {
  LAN10X_TRACE_ENTER();
  lan10x_setup_eeprom(hw);
  lan10x_shift_out_bits(hw, kOpWriteEnable, 5);
  lan10x_shift_out_bits(hw, 0, 4);
  lan10x_standby_eeprom(hw);
  send_command(hw, kOpWrite, 3, address);
  lan10x_shift_out_bits(hw, value, 16);
  const bool ready = lan10x_wait_eeprom_command(hw);
  lan10x_standby_eeprom(hw);
  lan10x_shift_out_bits(hw, kOpWriteDisable, 5);
  lan10x_shift_out_bits(hw, 0, 4);
  lan10x_cleanup_eeprom(hw);
  hw->eeprom_shadow[10] = 0;
  return ready;
}

bool lan10x_validate_eeprom_checksum(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < LAN10X_EEPROM_WORDS; ++i)
    sum = static_cast<std::uint16_t>(sum + lan10x_read_eeprom(hw, i));
  return sum == LAN10X_EEPROM_SUM;
}

bool lan10x_update_eeprom_checksum(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < LAN10X_EEPROM_WORDS - 1; ++i)
    sum = static_cast<std::uint16_t>(sum + lan10x_read_eeprom(hw, i));
  return lan10x_write_eeprom(hw, LAN10X_EEPROM_WORDS - 1, static_cast<std::uint16_t>(LAN10X_EEPROM_SUM - sum));
}

bool lan10x_get_eeprom_data(lan10x_hw* hw) {
  LAN10X_TRACE_ENTER();
  LAN10X_DIAG("%s: lan10x_ee: Reading eeprom data\n");
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < LAN10X_EEPROM_WORDS; ++i) {
    hw->eeprom_shadow[i] = lan10x_read_eeprom(hw, i);
    sum = static_cast<std::uint16_t>(sum + hw->eeprom_shadow[i]);
  }
  if (sum != LAN10X_EEPROM_SUM) {
    LAN10X_DIAG("%s: lan10x_ee: Checksum invalid.\n");
    hw->eeprom_shadow[10] = 0;
    return false;
  }
  if (!shadow_valid(hw)) {
    LAN10X_DIAG("%s: lan10x_ee: Signature invalid.\n");
    return false;
  }
  return true;
}

bool lan10x_eeprom_shadow_valid(const lan10x_hw* hw) { return shadow_valid(hw); }

bool lan10x_check_and_get_eeprom_data(lan10x_hw* hw) {
  if (shadow_valid(hw)) return true;
  return lan10x_get_eeprom_data(hw);
}

std::uint16_t lan10x_get_eeprom_word(lan10x_hw* hw, std::uint32_t index) {
  if (!lan10x_check_and_get_eeprom_data(hw) || index >= LAN10X_EEPROM_WORDS) return 0;
  return hw->eeprom_shadow[index];
}

void lan10x_get_ee_mac_addr(lan10x_hw* hw, std::uint8_t* address) {
  LAN10X_TRACE_ENTER();
  if (!lan10x_check_and_get_eeprom_data(hw)) return;
  for (int i = 0; i < 6; ++i) {
    const std::uint16_t word = hw->eeprom_shadow[i / 2];
    address[i] = static_cast<std::uint8_t>(i % 2 ? word >> 8 : word);
    LAN10X_DIAG("%s: mac(%d) = %.2X\n", i, address[i]);
  }
}

std::uint16_t lan10x_get_ee_word3(lan10x_hw* hw) { return lan10x_get_eeprom_word(hw, 3); }
std::uint32_t lan10x_get_ee_words8_9(lan10x_hw* hw) {
  if (!lan10x_check_and_get_eeprom_data(hw)) return 0;
  return hw->eeprom_shadow[8] | (std::uint32_t{hw->eeprom_shadow[9]} << 16);
}
std::uint16_t lan10x_get_ee_word10(lan10x_hw* hw) { return lan10x_get_eeprom_word(hw, 10); }
std::uint16_t lan10x_get_ee_word11(lan10x_hw* hw) { return lan10x_get_eeprom_word(hw, 11); }
std::uint16_t lan10x_get_ee_word12(lan10x_hw* hw) { return lan10x_get_eeprom_word(hw, 12); }
std::uint16_t lan10x_get_ee_device_id(lan10x_hw* hw) { return lan10x_get_eeprom_word(hw, 13); }
std::uint16_t lan10x_get_ee_word14(lan10x_hw* hw) { return lan10x_get_eeprom_word(hw, 14); }
std::uint16_t lan10x_get_ee_word15(lan10x_hw* hw) { return lan10x_get_eeprom_word(hw, 15); }
std::uint16_t lan10x_get_ee_word32(lan10x_hw* hw) { return lan10x_get_eeprom_word(hw, 32); }
std::uint8_t lan10x_get_ee_byte68(lan10x_hw* hw) { return static_cast<std::uint8_t>(lan10x_get_eeprom_word(hw, 34)); }
std::uint8_t lan10x_get_ee_byte69(lan10x_hw* hw) {
  return static_cast<std::uint8_t>(lan10x_get_eeprom_word(hw, 34) >> 8);
}
