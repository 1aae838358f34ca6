#include "lan10g_eeprom.h"

#include <algorithm>

#include "lan10g_api.h"
#include "lan10g_common.h"
#include "lan10g_osdep.h"
#include "lan10g_polls.h"

namespace {

constexpr std::uint32_t kSizeCodeBase = 6;
// 2^(9 + 6) words is the most a 16-bit size holds.
constexpr std::uint32_t kLargestSizeCode = 9;
constexpr std::uint32_t kDonePollUs = 5;
constexpr std::uint32_t kGrantPollUs = 5;
constexpr std::uint32_t kReadyPollUs = 5;
constexpr std::uint32_t kFlswPollUs = 1;
constexpr std::uint32_t kLineSettleUs = 1;
constexpr std::uint32_t kSpiWriteCycleMs = 10;
constexpr std::uint32_t kFlswWordBytes = 2;
constexpr std::uint32_t kEightBitPartWords = 256;

// Both bytes of a word the other way round: the part sends and takes the
// low byte first.
std::uint16_t Swapped(std::uint16_t word) { return static_cast<std::uint16_t>(word << 8 | word >> 8); }

// The SPI read or write opcode for a word: an 8-bit-address part takes
// address bit 8 in the opcode.
bool NeedsA8(const lan10g_hw* hw, std::uint32_t word) { return hw->eeprom.addr_width_bits == 8 && word >= 128; }

void WriteEec(lan10g_hw* hw, std::uint32_t eec) {
  lan10g_write_reg(hw, LAN10G_EEC, eec);
  lan10g_write_flush(hw);
  lan10g_usec_delay(kLineSettleUs);
}

void ReadParameters(lan10g_hw* hw) {
  // Every parameter routine answers 0; an empty slot leaves the parameters as they are.
  (void)lan10g_init_eeprom_params(hw);
}

// A range of `words` from `offset` that ends inside the NVM.
bool Fits(const lan10g_hw* hw, std::uint16_t offset, std::uint16_t words) {
  return std::uint32_t{offset} + words <= hw->eeprom.size_words;
}

// The same on the pins, where an 8-bit-address part reaches 256 words (the
// ninth bit in the opcode): a word past them would wrap onto another.
bool FitsPins(const lan10g_hw* hw, std::uint16_t offset, std::uint16_t words) {
  const std::uint32_t reach = hw->eeprom.addr_width_bits == 8 ? kEightBitPartWords : 0x10000;
  return Fits(hw, offset, words) && std::uint32_t{offset} + words <= reach;
}

// The pins taken and the part ready for a command; a part never ready
// gives them back.
std::int32_t StartBurst(lan10g_hw* hw) {
  const std::int32_t status = lan10g_acquire_eeprom(hw);
  if (status != LAN10G_SUCCESS) return status;
  if (lan10g_ready_eeprom(hw) == LAN10G_SUCCESS) return LAN10G_SUCCESS;
  lan10g_release_eeprom(hw);
  return LAN10G_ERR_EEPROM;
}

// The words in bursts of at most 256, up to the first failure.
std::int32_t InBursts(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data,
                      std::int32_t (*burst)(lan10g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*)) {
  std::int32_t status = LAN10G_SUCCESS;
  for (std::uint32_t done = 0; done < words && status == LAN10G_SUCCESS;) {
    const auto count = static_cast<std::uint16_t>(std::min<std::uint32_t>(words - done, LAN10G_SPI_MAX_BURST_WORDS));
    status = burst(hw, static_cast<std::uint16_t>(offset + done), count, data + done);
    done += count;
  }
  return status;
}

}  // namespace

std::uint16_t lan10g_eeprom_size_words(std::uint32_t eec) {
  const std::uint32_t code = (eec & LAN10G_EEC_SIZE_MASK) >> LAN10G_EEC_SIZE_SHIFT;
  return static_cast<std::uint16_t>(1u << (std::min(code, kLargestSizeCode) + kSizeCodeBase));
}

// ---- parameters ----
std::int32_t lan10g_init_eeprom_params_generic(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  lan10g_eeprom_part& eeprom = hw->eeprom;
  if (eeprom.type != lan10g_nvm_uninitialized) return LAN10G_SUCCESS;
  eeprom.type = lan10g_nvm_none;
  eeprom.busy_wait_ms = LAN10G_EEPROM_BUSY_WAIT_MS;
  eeprom.page_words = 0;
  const std::uint32_t eec = lan10g_read_reg(hw, LAN10G_EEC);
  if ((eec & LAN10G_EEC_PRESENT) != 0) {
    eeprom.type = lan10g_nvm_spi;
    eeprom.size_words = lan10g_eeprom_size_words(eec);
  }
  eeprom.addr_width_bits = (eec & LAN10G_EEC_ADDR_16) != 0 ? 16 : 8;
  LAN10G_DIAG("%s: Eeprom params: type = %d, size = %d, address bits: %d\n", eeprom.type, eeprom.size_words,
              eeprom.addr_width_bits);
  return LAN10G_SUCCESS;
}

// ---- the EEPROM read and write registers ----
std::int32_t lan10g_read_eerd_buffer_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                             std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  ReadParameters(hw);
  if (words == 0) {
    LAN10G_DIAG("%s: Invalid EEPROM words");
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  if (offset >= hw->eeprom.size_words) {
    LAN10G_DIAG("%s: Invalid EEPROM offset");
    return LAN10G_ERR_EEPROM;
  }
  for (std::uint32_t i = 0; i < words; ++i) {
    const std::uint32_t word = offset + i;
    lan10g_write_reg(hw, LAN10G_EERD, word << LAN10G_EERD_ADDR_SHIFT | LAN10G_EERD_START);
    if (lan10g_poll_eerd_eewr_done(hw, LAN10G_NVM_POLL_READ) != LAN10G_SUCCESS) {
      LAN10G_DIAG("%s: Eeprom read timed out\n");
      return LAN10G_ERR_EEPROM;
    }
    data[i] = static_cast<std::uint16_t>(lan10g_read_reg(hw, LAN10G_EERD) >> LAN10G_EERD_DATA_SHIFT);
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_read_eerd_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* data) {
  return lan10g_read_eerd_buffer_generic(hw, offset, 1, data);
}

std::int32_t lan10g_write_eewr_buffer_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                              std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  ReadParameters(hw);
  if (words == 0) {
    LAN10G_DIAG("%s: Invalid EEPROM words");
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  // The whole range, not only its start: words past the end would land
  // wherever the address wraps.
  if (offset >= hw->eeprom.size_words || !Fits(hw, offset, words)) {
    LAN10G_DIAG("%s: Invalid EEPROM offset");
    return LAN10G_ERR_EEPROM;
  }
  for (std::uint32_t i = 0; i < words; ++i) {
    if (lan10g_poll_eerd_eewr_done(hw, LAN10G_NVM_POLL_WRITE) != LAN10G_SUCCESS) {
      LAN10G_DIAG("%s: Eeprom write EEWR timed out\n");
      return LAN10G_ERR_EEPROM;
    }
    const std::uint32_t word = offset + i;
    lan10g_write_reg(hw, LAN10G_EEWR,
                     word << LAN10G_EERD_ADDR_SHIFT | std::uint32_t{data[i]} << LAN10G_EERD_DATA_SHIFT |
                         LAN10G_EERD_START);
    if (lan10g_poll_eerd_eewr_done(hw, LAN10G_NVM_POLL_WRITE) != LAN10G_SUCCESS) {
      LAN10G_DIAG("%s: Eeprom write EEWR timed out\n");
      return LAN10G_ERR_EEPROM;
    }
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_eewr_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data) {
  return lan10g_write_eewr_buffer_generic(hw, offset, 1, &data);
}

std::int32_t lan10g_poll_eerd_eewr_done(lan10g_hw* hw, std::uint32_t ee_reg) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t reg = ee_reg == LAN10G_NVM_POLL_READ ? LAN10G_EERD : LAN10G_EEWR;
  for (std::uint32_t i = 0; i < lan10g_polls.eerd_eewr_done; ++i) {
    if ((lan10g_read_reg(hw, reg) & LAN10G_EERD_DONE) != 0) return LAN10G_SUCCESS;
    lan10g_usec_delay(kDonePollUs);
  }
  LAN10G_DIAG("%s: EEPROM read/write done polling timed out");
  return LAN10G_ERR_EEPROM;
}

// ---- bit-bang access ----
std::int32_t lan10g_acquire_eeprom(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  if (lan10g_acquire_swfw_sync_api(hw, LAN10G_SWFW_EEPROM) != LAN10G_SUCCESS) return LAN10G_ERR_SWFW_SYNC;
  std::uint32_t eec = lan10g_read_reg(hw, LAN10G_EEC);
  lan10g_write_reg(hw, LAN10G_EEC, eec | LAN10G_EEC_REQ);
  for (std::uint32_t i = 0; i < lan10g_polls.eeprom_grant; ++i) {
    eec = lan10g_read_reg(hw, LAN10G_EEC);
    if ((eec & LAN10G_EEC_GNT) != 0) break;
    lan10g_usec_delay(kGrantPollUs);
  }
  if ((eec & LAN10G_EEC_GNT) == 0) {
    lan10g_write_reg(hw, LAN10G_EEC, eec & ~LAN10G_EEC_REQ);
    LAN10G_DIAG("%s: Could not acquire EEPROM grant\n");
    lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_EEPROM);
    return LAN10G_ERR_EEPROM;
  }
  // Clock low and the part selected (chip select is active low).
  WriteEec(hw, eec & ~(LAN10G_EEC_SK | LAN10G_EEC_CS));
  return LAN10G_SUCCESS;
}

void lan10g_release_eeprom(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  std::uint32_t eec = lan10g_read_reg(hw, LAN10G_EEC);
  eec = (eec | LAN10G_EEC_CS) & ~LAN10G_EEC_SK;
  WriteEec(hw, eec);
  lan10g_write_reg(hw, LAN10G_EEC, eec & ~(LAN10G_EEC_REQ | LAN10G_EEC_SK));
  lan10g_release_swfw_sync_api(hw, LAN10G_SWFW_EEPROM);
  lan10g_msec_delay(hw->eeprom.busy_wait_ms);
}

void lan10g_standby_eeprom(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t eec = lan10g_read_reg(hw, LAN10G_EEC);
  WriteEec(hw, eec | LAN10G_EEC_CS);
  WriteEec(hw, eec & ~LAN10G_EEC_CS);
}

void lan10g_raise_eeprom_clk(lan10g_hw* hw, std::uint32_t* eec) {
  LAN10G_TRACE_ENTER();
  *eec |= LAN10G_EEC_SK;
  WriteEec(hw, *eec);
}

void lan10g_lower_eeprom_clk(lan10g_hw* hw, std::uint32_t* eec) {
  LAN10G_TRACE_ENTER();
  *eec &= ~LAN10G_EEC_SK;
  WriteEec(hw, *eec);
}

void lan10g_shift_out_eeprom_bits(lan10g_hw* hw, std::uint16_t data, std::uint16_t count) {
  LAN10G_TRACE_ENTER();
  std::uint32_t eec = lan10g_read_reg(hw, LAN10G_EEC);
  for (std::uint32_t mask = count == 0 ? 0 : 1u << (count - 1); mask != 0; mask >>= 1) {
    eec = (data & mask) != 0 ? eec | LAN10G_EEC_DI : eec & ~LAN10G_EEC_DI;
    WriteEec(hw, eec);
    lan10g_raise_eeprom_clk(hw, &eec);
    lan10g_lower_eeprom_clk(hw, &eec);
  }
  lan10g_write_reg(hw, LAN10G_EEC, eec & ~LAN10G_EEC_DI);
}

std::uint16_t lan10g_shift_in_eeprom_bits(lan10g_hw* hw, std::uint16_t count) {
  LAN10G_TRACE_ENTER();
  std::uint32_t eec = lan10g_read_reg(hw, LAN10G_EEC) & ~(LAN10G_EEC_DO | LAN10G_EEC_DI);
  std::uint16_t data = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    data = static_cast<std::uint16_t>(data << 1);
    lan10g_raise_eeprom_clk(hw, &eec);
    eec = lan10g_read_reg(hw, LAN10G_EEC);
    if ((eec & LAN10G_EEC_DO) != 0) data |= 1;
    lan10g_lower_eeprom_clk(hw, &eec);
  }
  return data;
}

std::int32_t lan10g_ready_eeprom(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < lan10g_polls.eeprom_ready; ++i) {
    lan10g_shift_out_eeprom_bits(hw, LAN10G_SPI_RDSR, 8);
    const std::uint16_t status = lan10g_shift_in_eeprom_bits(hw, 8);
    if ((status & LAN10G_SPI_STATUS_BUSY) == 0) return LAN10G_SUCCESS;
    lan10g_usec_delay(kReadyPollUs);
    lan10g_standby_eeprom(hw);
  }
  LAN10G_DIAG("%s: SPI EEPROM Status error\n");
  return LAN10G_ERR_EEPROM;
}

std::int32_t lan10g_read_eeprom_buffer_bit_bang(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = StartBurst(hw);
  if (status != LAN10G_SUCCESS) return status;
  for (std::uint32_t i = 0; i < words; ++i) {
    const std::uint32_t word = offset + i;
    lan10g_standby_eeprom(hw);
    const std::uint8_t opcode = NeedsA8(hw, word) ? LAN10G_SPI_READ | LAN10G_SPI_A8 : LAN10G_SPI_READ;
    lan10g_shift_out_eeprom_bits(hw, opcode, 8);
    lan10g_shift_out_eeprom_bits(hw, static_cast<std::uint16_t>(word * 2), hw->eeprom.addr_width_bits);
    data[i] = Swapped(lan10g_shift_in_eeprom_bits(hw, 16));
  }
  lan10g_release_eeprom(hw);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_eeprom_buffer_bit_bang(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                 std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  const std::int32_t status = StartBurst(hw);
  if (status != LAN10G_SUCCESS) return status;
  const std::uint32_t page = hw->eeprom.page_words;
  std::uint8_t a8 = 0;  // once needed it stays for the rest of the burst
  std::uint32_t i = 0;
  while (i < words) {
    lan10g_standby_eeprom(hw);
    lan10g_shift_out_eeprom_bits(hw, LAN10G_SPI_WREN, 8);
    lan10g_standby_eeprom(hw);
    if (NeedsA8(hw, offset + i)) a8 = LAN10G_SPI_A8;
    lan10g_shift_out_eeprom_bits(hw, LAN10G_SPI_WRITE | a8, 8);
    lan10g_shift_out_eeprom_bits(hw, static_cast<std::uint16_t>((offset + i) * 2), hw->eeprom.addr_width_bits);
    // With a known page the command runs on to the end of the page.
    do {
      lan10g_shift_out_eeprom_bits(hw, Swapped(data[i]), 16);
      ++i;
    } while (page != 0 && i < words && (offset + i) % page != 0);
    lan10g_standby_eeprom(hw);
    lan10g_msec_delay(kSpiWriteCycleMs);
  }
  lan10g_release_eeprom(hw);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_read_eeprom_buffer_bit_bang_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                        std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  ReadParameters(hw);
  if (words == 0) return LAN10G_ERR_INVALID_ARGUMENT;
  if (!FitsPins(hw, offset, words)) return LAN10G_ERR_EEPROM;
  return InBursts(hw, offset, words, data, lan10g_read_eeprom_buffer_bit_bang);
}

std::int32_t lan10g_read_eeprom_bit_bang_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  ReadParameters(hw);
  if (!FitsPins(hw, offset, 1)) return LAN10G_ERR_EEPROM;
  return lan10g_read_eeprom_buffer_bit_bang(hw, offset, 1, data);
}

std::int32_t lan10g_write_eeprom_buffer_bit_bang_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                         std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  ReadParameters(hw);
  if (words == 0) return LAN10G_ERR_INVALID_ARGUMENT;
  if (!FitsPins(hw, offset, words)) return LAN10G_ERR_EEPROM;
  if (hw->eeprom.page_words == 0 && words > LAN10G_SPI_PAGE_PROBE_WORDS) {
    const std::int32_t status = lan10g_detect_eeprom_page_size_generic(hw, offset);
    if (status != LAN10G_SUCCESS) return status;
  }
  return InBursts(hw, offset, words, data, lan10g_write_eeprom_buffer_bit_bang);
}

std::int32_t lan10g_write_eeprom_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data) {
  LAN10G_TRACE_ENTER();
  ReadParameters(hw);
  if (!FitsPins(hw, offset, 1)) return LAN10G_ERR_EEPROM;
  return lan10g_write_eeprom_buffer_bit_bang(hw, offset, 1, &data);
}

std::int32_t lan10g_detect_eeprom_page_size_generic(lan10g_hw* hw, std::uint16_t offset) {
  LAN10G_TRACE_ENTER();
  std::uint16_t pattern[LAN10G_SPI_PAGE_PROBE_WORDS];
  for (std::uint16_t i = 0; i < LAN10G_SPI_PAGE_PROBE_WORDS; ++i) pattern[i] = i;
  // One command of 128 words: a smaller page wraps it, and the word at the
  // start keeps the first value of the page's last lap.
  hw->eeprom.page_words = LAN10G_SPI_PAGE_PROBE_WORDS;
  std::int32_t status = lan10g_write_eeprom_buffer_bit_bang(hw, offset, LAN10G_SPI_PAGE_PROBE_WORDS, pattern);
  hw->eeprom.page_words = 0;
  if (status != LAN10G_SUCCESS) return status;
  std::uint16_t value = 0;
  status = lan10g_read_eeprom_buffer_bit_bang(hw, offset, 1, &value);
  if (status != LAN10G_SUCCESS) return status;
  // Only a page the probe can show (a power of two up to 128) is taken; any
  // other read-back leaves one word per command.
  const std::int32_t page = LAN10G_SPI_PAGE_PROBE_WORDS - std::int32_t{value};
  if (page >= 1 && (page & (page - 1)) == 0) hw->eeprom.page_words = static_cast<std::uint16_t>(page);
  LAN10G_DIAG("%s: Detected EEPROM page size = %d words.", hw->eeprom.page_words);
  return LAN10G_SUCCESS;
}

// ---- FLSW writes ----
std::int32_t lan10g_set_flsw_count(lan10g_hw* hw, std::uint32_t bytes) {
  if (bytes > LAN10G_FLSWCNT_MAX_BYTES) return LAN10G_ERR_PARAM;
  lan10g_write_reg(hw, LAN10G_FLSWCNT, bytes);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_flsw_command(lan10g_hw* hw, std::uint32_t command, std::uint32_t address) {
  if ((address & ~LAN10G_FLSWCTL_ADDR_MASK) != 0 || command > LAN10G_FLSWCTL_CMD_MAX) return LAN10G_ERR_PARAM;
  lan10g_write_reg(hw, LAN10G_FLSWCTL, command << LAN10G_FLSWCTL_CMD_SHIFT | address);
  if ((lan10g_read_reg(hw, LAN10G_FLSWCTL) & LAN10G_FLSWCTL_ACCEPTED) == 0) return LAN10G_ERR_FLASH_WRITE;
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_poll_flsw_done(lan10g_hw* hw, std::uint8_t* busy, std::uint8_t check_error) {
  std::int32_t status = LAN10G_ERR_EEPROM;
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < lan10g_polls.flsw_done; ++i) {
    value = lan10g_read_reg(hw, LAN10G_FLSWCTL);
    if ((value & LAN10G_FLSWCTL_DONE) != 0) {
      status = LAN10G_SUCCESS;
      break;
    }
    lan10g_usec_delay(kFlswPollUs);
  }
  if (busy != nullptr) *busy = (value & LAN10G_FLSWCTL_BUSY) != 0 ? 1 : 0;
  if (status == LAN10G_SUCCESS && check_error != 0 && (value & LAN10G_FLSWCTL_ERROR) != 0) {
    status = LAN10G_ERR_FLASH_WRITE;
  }
  return status;
}

std::int32_t lan10g_write_eeprom_buffer_flsw_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                     std::uint16_t* data) {
  LAN10G_TRACE_ENTER();
  ReadParameters(hw);
  if (words == 0) return LAN10G_ERR_INVALID_ARGUMENT;
  if (!Fits(hw, offset, words)) return LAN10G_ERR_EEPROM;
  for (std::uint32_t i = 0; i < words; ++i) {
    std::int32_t status = lan10g_set_flsw_count(hw, kFlswWordBytes);
    if (status == LAN10G_SUCCESS) status = lan10g_write_flsw_command(hw, LAN10G_FLSWCTL_CMD_WRITE, (offset + i) * 2);
    if (status == LAN10G_SUCCESS) status = lan10g_poll_flsw_done(hw, nullptr, 1);
    if (status == LAN10G_SUCCESS) {
      lan10g_write_reg(hw, LAN10G_FLSWDATA, data[i]);
      status = lan10g_poll_flsw_done(hw, nullptr, 1);
    }
    if (status != LAN10G_SUCCESS) return status;
  }
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_write_eeprom_flsw_generic(lan10g_hw* hw, std::uint16_t offset, std::uint16_t data) {
  return lan10g_write_eeprom_buffer_flsw_generic(hw, offset, 1, &data);
}
