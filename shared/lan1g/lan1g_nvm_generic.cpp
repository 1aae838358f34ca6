// Generic NVM access: the request/grant lock, bit-banged SPI and Microwire
// EEPROMs, the read register, checksum, reload, PBA number, versions and
// protected blocks. Everything above the access paths reads and writes
// through the NVM slots, so it serves every family alike; the words it reads
// from the NVM (pointers, lengths) are not trusted to stay inside it.
#include "lan1g_nvm_generic.h"

#include "lan1g_api.h"
#include "lan1g_fennick.h"
#include "lan1g_invm.h"
#include "lan1g_osdep.h"
#include "lan1g_polls.h"

namespace {

// EEPROM control.
constexpr std::uint32_t kEecdSk = 0x01;  // clock
constexpr std::uint32_t kEecdCs = 0x02;  // chip select
constexpr std::uint32_t kEecdDi = 0x04;  // data to the EEPROM
constexpr std::uint32_t kEecdDo = 0x08;  // data from the EEPROM
constexpr std::uint32_t kEecdReq = 0x40;
constexpr std::uint32_t kEecdGnt = 0x80;
// EEPROM read / write registers.
constexpr std::uint32_t kEerdStart = 0x01;
constexpr std::uint32_t kEerdDone = 0x02;
constexpr std::uint32_t kEerdAddrShift = 2;
constexpr std::uint32_t kEerdDataShift = 16;
constexpr std::uint32_t kCtrlExtEeRst = 0x2000;


// SPI opcodes.
constexpr std::uint16_t kSpiRead = 0x03;
constexpr std::uint16_t kSpiWrite = 0x02;
constexpr std::uint16_t kSpiWren = 0x06;
constexpr std::uint16_t kSpiRdsr = 0x05;
constexpr std::uint16_t kSpiA8 = 0x08;  // the ninth address bit of 8-address-bit parts
constexpr std::uint8_t kSpiStatusBusy = 0x01;
// Microwire opcodes.
constexpr std::uint16_t kMicrowireRead = 0x6;
constexpr std::uint16_t kMicrowireWrite = 0x5;
constexpr std::uint16_t kMicrowireEwen = 0x13;
constexpr std::uint16_t kMicrowireEwds = 0x10;

constexpr std::uint16_t kPointerNone = 0xFFFF;
constexpr std::uint32_t kExtVersionHigh = 0x84;
constexpr std::uint32_t kExtVersionLow = 0x83;
constexpr std::uint32_t kAddressable = 0x10000;          // NVM offsets are 16-bit

bool IsSpi(const lan1g_hw* hw) { return hw->nvm.type == lan1g_nvm_eeprom_spi; }
bool IsMicrowire(const lan1g_hw* hw) { return hw->nvm.type == lan1g_nvm_eeprom_microwire; }

void WriteEecd(lan1g_hw* hw, std::uint32_t eecd) { lan1g_write_reg(hw, LAN1G_EECD, eecd); }

// Write, flush, wait: one step of the lines.
void PutEecd(lan1g_hw* hw, std::uint32_t eecd) {
  WriteEecd(hw, eecd);
  lan1g_write_flush(hw);
  lan1g_usec_delay(hw->nvm.delay_usec);
}

// Refused before anything else happens, also a missing buffer.
bool OutOfBounds(const lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, const std::uint16_t* data) {
  const lan1g_nvm_info& nvm = hw->nvm;
  return offset >= nvm.word_size || words > nvm.word_size - offset || words == 0 || data == nullptr;
}

[[nodiscard]] std::int32_t AcquireNvm(lan1g_hw* hw) {
  return hw->nvm.ops.acquire != nullptr ? hw->nvm.ops.acquire(hw) : 0;
}
void ReleaseNvm(lan1g_hw* hw) {
  if (hw->nvm.ops.release != nullptr) hw->nvm.ops.release(hw);
}

std::uint16_t Swap(std::uint16_t word) { return static_cast<std::uint16_t>((word >> 8) | (word << 8)); }

// One word through the read slot; a word address beyond 16 bits cannot be
// asked for and is refused rather than wrapped onto another word.
[[nodiscard]] std::int32_t ReadWord(lan1g_hw* hw, std::uint32_t address, std::uint16_t* word) {
  if (address >= kAddressable) return LAN1G_ERR_NVM;
  return lan1g_read_nvm(hw, static_cast<std::uint16_t>(address), 1, word);
}

// Words 8 and 9 from the image (at least 10 words) or the NVM.
[[nodiscard]] std::int32_t ReadPbaWords(lan1g_hw* hw, const std::uint16_t* image, std::uint32_t image_words,
                                        std::uint16_t words[2]) {
  if (image == nullptr) return lan1g_read_nvm(hw, LAN1G_NVM_PBA_OFFSET_0, 2, words);
  if (image_words <= LAN1G_NVM_PBA_OFFSET_1) return LAN1G_ERR_PARAM;
  words[0] = image[LAN1G_NVM_PBA_OFFSET_0];
  words[1] = image[LAN1G_NVM_PBA_OFFSET_1];
  return LAN1G_SUCCESS;
}

bool InvalidSectionLength(std::uint16_t length) { return length == 0 || length == kPointerNone; }

char HexDigit(std::uint16_t nibble) {
  nibble &= 0xF;
  return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
}

// The pointer word of an indirect block, from the image or the NVM.
[[nodiscard]] std::int32_t ReadBlockPointer(lan1g_hw* hw, const lan1g_nvm_protected_block* block,
                                            const std::uint16_t* image, std::uint32_t image_words,
                                            std::uint16_t* pointer) {
  if (image == nullptr) return ReadWord(hw, block->word_address, pointer);
  if (block->word_address >= image_words) return LAN1G_ERR_INVALID_ARGUMENT;
  *pointer = image[block->word_address];
  return LAN1G_SUCCESS;
}

// Where the block lies, and whether it lies wholly inside the image (or,
// without one, inside the NVM).
[[nodiscard]] std::int32_t LocateBlock(lan1g_hw* hw, const lan1g_nvm_protected_block* block, const std::uint16_t* image,
                                       std::uint32_t image_words, std::uint16_t pointer, std::uint32_t* start) {
  const std::uint64_t first =
      block->indirect ? std::uint64_t{pointer} + block->pointer_offset : std::uint64_t{block->word_address};
  const std::uint64_t limit = image != nullptr ? image_words : hw->nvm.word_size;
  if (first + block->size_words > limit) return LAN1G_ERR_INVALID_ARGUMENT;
  *start = static_cast<std::uint32_t>(first);
  return LAN1G_SUCCESS;
}

}  // namespace

// ---- lock ------------------------------------------------------------------------------------
std::int32_t lan1g_poll_eerd_eewr_done(lan1g_hw* hw, std::int32_t ee_reg) {
  LAN1G_TRACE_ENTER();
  const std::uint32_t reg = ee_reg == 0 ? LAN1G_EERD : LAN1G_EEWR;
  for (std::uint32_t attempt = 0; attempt < lan1g_polls.eerd_done; ++attempt) {
    if ((lan1g_read_reg(hw, reg) & kEerdDone) != 0) return LAN1G_SUCCESS;
    lan1g_usec_delay(5);
  }
  return LAN1G_ERR_NVM;
}

std::int32_t lan1g_acquire_nvm_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  WriteEecd(hw, eecd | kEecdReq);
  for (std::uint32_t attempt = 0; attempt < lan1g_polls.nvm_grant; ++attempt) {
    eecd = lan1g_read_reg(hw, LAN1G_EECD);
    if ((eecd & kEecdGnt) != 0) return LAN1G_SUCCESS;
    lan1g_usec_delay(5);
  }
  WriteEecd(hw, eecd & ~kEecdReq);
  LAN1G_DIAG("%s: Could not acquire NVM grant\n");
  return LAN1G_ERR_NVM;
}

void lan1g_release_nvm_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_stop_nvm(hw);
  WriteEecd(hw, lan1g_read_reg(hw, LAN1G_EECD) & ~kEecdReq);
}

// ---- the lines ------------------------------------------------------------------------------
void lan1g_eec_clock_high(lan1g_hw* hw, std::uint32_t* eecd) {
  *eecd |= kEecdSk;
  PutEecd(hw, *eecd);
}

void lan1g_eec_clock_low(lan1g_hw* hw, std::uint32_t* eecd) {
  *eecd &= ~kEecdSk;
  PutEecd(hw, *eecd);
}

void lan1g_shift_out_eec_bits(lan1g_hw* hw, std::uint16_t data, std::uint16_t count) {
  LAN1G_TRACE_ENTER();
  std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  if (IsSpi(hw)) {
    eecd |= kEecdDo;
  } else if (IsMicrowire(hw)) {
    eecd &= ~kEecdDo;
  }
  for (std::int32_t bit = std::int32_t{count} - 1; bit >= 0; --bit) {
    if (bit < 16 && ((data >> bit) & 1) != 0) {
      eecd |= kEecdDi;
    } else {
      eecd &= ~kEecdDi;
    }
    PutEecd(hw, eecd);
    lan1g_eec_clock_high(hw, &eecd);
    lan1g_eec_clock_low(hw, &eecd);
  }
  eecd &= ~kEecdDi;
  WriteEecd(hw, eecd);
}

std::uint16_t lan1g_shift_in_eec_bits(lan1g_hw* hw, std::uint16_t count) {
  LAN1G_TRACE_ENTER();
  std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD) & ~(kEecdDo | kEecdDi);
  std::uint16_t data = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    lan1g_eec_clock_high(hw, &eecd);
    eecd = lan1g_read_reg(hw, LAN1G_EECD);
    eecd &= ~kEecdDi;
    data = static_cast<std::uint16_t>((data << 1) | ((eecd & kEecdDo) != 0 ? 1 : 0));
    lan1g_eec_clock_low(hw, &eecd);
  }
  return data;
}

void lan1g_standby_nvm(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  if (IsMicrowire(hw)) {
    eecd &= ~(kEecdCs | kEecdSk);
    PutEecd(hw, eecd);
    lan1g_eec_clock_high(hw, &eecd);
    eecd |= kEecdCs;
    PutEecd(hw, eecd);
    lan1g_eec_clock_low(hw, &eecd);
  } else if (IsSpi(hw)) {
    // Chip select is active low: a pulse high ends the command.
    eecd |= kEecdCs;
    PutEecd(hw, eecd);
    eecd &= ~kEecdCs;
    PutEecd(hw, eecd);
  }
}

void lan1g_stop_nvm(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  if (IsSpi(hw)) {
    eecd |= kEecdCs;
    lan1g_eec_clock_low(hw, &eecd);
  } else if (IsMicrowire(hw)) {
    eecd &= ~(kEecdCs | kEecdDi);
    WriteEecd(hw, eecd);
    lan1g_eec_clock_high(hw, &eecd);
    lan1g_eec_clock_low(hw, &eecd);
  }
}

std::int32_t lan1g_ready_nvm_eeprom(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t eecd = lan1g_read_reg(hw, LAN1G_EECD);
  if (IsMicrowire(hw)) {
    eecd &= ~(kEecdDi | kEecdSk);
    WriteEecd(hw, eecd);
    eecd |= kEecdCs;
    WriteEecd(hw, eecd);
    return LAN1G_SUCCESS;
  }
  if (!IsSpi(hw)) return LAN1G_SUCCESS;

  eecd &= ~(kEecdCs | kEecdSk);
  WriteEecd(hw, eecd);
  lan1g_write_flush(hw);
  lan1g_usec_delay(1);
  for (std::uint32_t attempt = 0; attempt < lan1g_polls.spi_ready; ++attempt) {
    lan1g_shift_out_eec_bits(hw, kSpiRdsr, hw->nvm.opcode_bits);
    const std::uint8_t status = static_cast<std::uint8_t>(lan1g_shift_in_eec_bits(hw, 8));
    if ((status & kSpiStatusBusy) == 0) return LAN1G_SUCCESS;
    lan1g_usec_delay(5);
    lan1g_standby_nvm(hw);
  }
  LAN1G_DIAG("%s: SPI NVM Status error\n");
  return LAN1G_ERR_NVM;
}

// ---- access paths -----------------------------------------------------------------------------
std::int32_t lan1g_read_nvm_eerd(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (OutOfBounds(hw, offset, words, data)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  std::int32_t status = LAN1G_SUCCESS;
  for (std::uint16_t i = 0; i < words; ++i) {
    const std::uint32_t eerd = (std::uint32_t{offset} + i) << kEerdAddrShift | kEerdStart;
    lan1g_write_reg(hw, LAN1G_EERD, eerd);
    status = lan1g_poll_eerd_eewr_done(hw, 0);
    if (status != LAN1G_SUCCESS) break;
    data[i] = static_cast<std::uint16_t>(lan1g_read_reg(hw, LAN1G_EERD) >> kEerdDataShift);
  }
  return status;
}

std::int32_t lan1g_read_nvm_spi(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (OutOfBounds(hw, offset, words, data)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  std::int32_t status = AcquireNvm(hw);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_ready_nvm_eeprom(hw);
  if (status == LAN1G_SUCCESS) {
    lan1g_standby_nvm(hw);
    std::uint16_t opcode = kSpiRead;
    if (hw->nvm.address_bits == 8 && offset >= 128) opcode |= kSpiA8;
    lan1g_shift_out_eec_bits(hw, opcode, hw->nvm.opcode_bits);
    lan1g_shift_out_eec_bits(hw, static_cast<std::uint16_t>(offset * 2), hw->nvm.address_bits);
    for (std::uint16_t i = 0; i < words; ++i) data[i] = Swap(lan1g_shift_in_eec_bits(hw, 16));
  }
  ReleaseNvm(hw);
  return status;
}

std::int32_t lan1g_read_nvm_microwire(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                      std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (OutOfBounds(hw, offset, words, data)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  std::int32_t status = AcquireNvm(hw);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_ready_nvm_eeprom(hw);
  if (status == LAN1G_SUCCESS) {
    for (std::uint16_t i = 0; i < words; ++i) {
      lan1g_shift_out_eec_bits(hw, kMicrowireRead, hw->nvm.opcode_bits);
      lan1g_shift_out_eec_bits(hw, static_cast<std::uint16_t>(offset + i), hw->nvm.address_bits);
      data[i] = lan1g_shift_in_eec_bits(hw, 16);
      lan1g_standby_nvm(hw);
    }
  }
  ReleaseNvm(hw);
  return status;
}

std::int32_t lan1g_write_nvm_spi(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (OutOfBounds(hw, offset, words, data)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  const lan1g_nvm_info& nvm = hw->nvm;
  std::int32_t status = LAN1G_ERR_NVM;
  std::uint16_t written = 0;
  while (written < words) {
    status = AcquireNvm(hw);
    if (status != LAN1G_SUCCESS) return status;
    status = lan1g_ready_nvm_eeprom(hw);
    if (status != LAN1G_SUCCESS) {
      ReleaseNvm(hw);
      return status;
    }
    lan1g_standby_nvm(hw);
    lan1g_shift_out_eec_bits(hw, kSpiWren, nvm.opcode_bits);
    lan1g_standby_nvm(hw);

    // The ninth address bit follows the page being written, not the first
    // word of the call: a write that runs past word 127 must not land on
    // the lower half.
    const std::uint32_t first = std::uint32_t{offset} + written;
    std::uint16_t opcode = kSpiWrite;
    if (nvm.address_bits == 8 && first >= 128) opcode |= kSpiA8;
    lan1g_shift_out_eec_bits(hw, opcode, nvm.opcode_bits);
    lan1g_shift_out_eec_bits(hw, static_cast<std::uint16_t>(first * 2), nvm.address_bits);

    while (written < words) {
      lan1g_shift_out_eec_bits(hw, Swap(data[written]), 16);
      ++written;
      // A page of 0 bytes is taken as one word per write cycle.
      const std::uint32_t next_byte = (std::uint32_t{offset} + written) * 2;
      if (nvm.page_size == 0 || next_byte % nvm.page_size == 0) {
        lan1g_standby_nvm(hw);
        break;
      }
    }
    lan1g_msec_delay(nvm.write_delay_ms);
    ReleaseNvm(hw);
  }
  return status;
}

std::int32_t lan1g_write_nvm_microwire(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                       std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (OutOfBounds(hw, offset, words, data)) {
    LAN1G_DIAG("%s: nvm parameter(s) out of bounds\n");
    return LAN1G_ERR_NVM;
  }
  const lan1g_nvm_info& nvm = hw->nvm;
  std::int32_t status = AcquireNvm(hw);
  if (status != LAN1G_SUCCESS) return status;
  status = lan1g_ready_nvm_eeprom(hw);
  if (status == LAN1G_SUCCESS) {
    const std::uint16_t padding = nvm.address_bits > 2 ? static_cast<std::uint16_t>(nvm.address_bits - 2) : 0;
    lan1g_shift_out_eec_bits(hw, kMicrowireEwen, static_cast<std::uint16_t>(nvm.opcode_bits + 2));
    lan1g_shift_out_eec_bits(hw, 0, padding);
    for (std::uint16_t i = 0; i < words; ++i) {
      lan1g_standby_nvm(hw);
      lan1g_shift_out_eec_bits(hw, kMicrowireWrite, nvm.opcode_bits);
      lan1g_shift_out_eec_bits(hw, static_cast<std::uint16_t>(offset + i), nvm.address_bits);
      lan1g_shift_out_eec_bits(hw, data[i], 16);
      lan1g_standby_nvm(hw);

      bool done = false;
      for (std::uint32_t poll = 0; poll < lan1g_polls.microwire_write; ++poll) {
        if ((lan1g_read_reg(hw, LAN1G_EECD) & kEecdDo) != 0) {
          done = true;
          break;
        }
        lan1g_usec_delay(50);
      }
      if (!done) {
        LAN1G_DIAG("%s: NVM Write did not complete\n");
        ReleaseNvm(hw);
        return LAN1G_ERR_NVM;
      }
    }
    lan1g_standby_nvm(hw);
    lan1g_shift_out_eec_bits(hw, kMicrowireEwds, static_cast<std::uint16_t>(nvm.opcode_bits + 2));
    lan1g_shift_out_eec_bits(hw, 0, padding);
  }
  ReleaseNvm(hw);
  return status;
}

// ---- checksum and reload -------------------------------------------------------------------------
std::int32_t lan1g_validate_nvm_checksum_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t checksum = 0;
  for (std::uint16_t i = 0; i <= LAN1G_NVM_CHECKSUM_REG; ++i) {
    std::uint16_t word = 0;
    const std::int32_t status = lan1g_read_nvm(hw, i, 1, &word);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error\n");
      return status;
    }
    checksum = static_cast<std::uint16_t>(checksum + word);
  }
  if (checksum != LAN1G_NVM_SUM) {
    LAN1G_DIAG("%s: NVM Checksum Invalid\n");
    return LAN1G_ERR_NVM;
  }
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_update_nvm_checksum_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t checksum = 0;
  for (std::uint16_t i = 0; i < LAN1G_NVM_CHECKSUM_REG; ++i) {
    std::uint16_t word = 0;
    const std::int32_t status = lan1g_read_nvm(hw, i, 1, &word);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error while updating checksum.\n");
      return status;
    }
    checksum = static_cast<std::uint16_t>(checksum + word);
  }
  checksum = static_cast<std::uint16_t>(LAN1G_NVM_SUM - checksum);
  const std::int32_t status = lan1g_write_nvm(hw, LAN1G_NVM_CHECKSUM_REG, 1, &checksum);
  if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: NVM Write Error while updating checksum.\n");
  return status;
}

void lan1g_reload_nvm_generic(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  lan1g_usec_delay(10);
  lan1g_write_reg(hw, LAN1G_CTRL_EXT, lan1g_read_reg(hw, LAN1G_CTRL_EXT) | kCtrlExtEeRst);
  lan1g_write_flush(hw);
}

// ---- PBA number ----------------------------------------------------------------------------------
std::int32_t lan1g_read_pba_string_generic(lan1g_hw* hw, std::uint8_t* pba_num, std::uint32_t pba_num_size) {
  LAN1G_TRACE_ENTER();
  if (pba_num == nullptr) {
    LAN1G_DIAG("%s: PBA string buffer was null\n");
    return LAN1G_ERR_INVALID_ARGUMENT;
  }
  std::uint16_t words[2] = {};
  std::int32_t status = lan1g_read_nvm(hw, LAN1G_NVM_PBA_OFFSET_0, 1, &words[0]);
  if (status == LAN1G_SUCCESS) status = lan1g_read_nvm(hw, LAN1G_NVM_PBA_OFFSET_1, 1, &words[1]);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return status;
  }

  if (words[0] != LAN1G_NVM_PBA_PTR_GUARD) {
    LAN1G_DIAG("%s: NVM PBA number is not stored as string\n");
    if (pba_num_size < LAN1G_PBA_NUM_STRING_LENGTH) {
      LAN1G_DIAG("%s: PBA string buffer too small\n");
      return LAN1G_ERR_NO_SPACE;
    }
    const char text[LAN1G_PBA_NUM_STRING_LENGTH] = {
        HexDigit(words[0] >> 12), HexDigit(words[0] >> 8), HexDigit(words[0] >> 4), HexDigit(words[0]),
        HexDigit(words[1] >> 12), HexDigit(words[1] >> 8), '-',
        '0',                      HexDigit(words[1] >> 4), HexDigit(words[1]),
        '\0'};
    for (std::uint32_t i = 0; i < LAN1G_PBA_NUM_STRING_LENGTH; ++i) pba_num[i] = static_cast<std::uint8_t>(text[i]);
    return LAN1G_SUCCESS;
  }

  const std::uint16_t pointer = words[1];
  std::uint16_t length = 0;
  status = lan1g_read_nvm(hw, pointer, 1, &length);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  if (InvalidSectionLength(length)) {
    LAN1G_DIAG("%s: NVM PBA number section invalid length\n");
    return LAN1G_ERR_NVM_PBA_SECTION;
  }
  if (pba_num_size < std::uint32_t{length} * 2 - 1) {
    LAN1G_DIAG("%s: PBA string buffer too small\n");
    return LAN1G_ERR_NO_SPACE;
  }
  for (std::uint16_t i = 1; i < length; ++i) {
    std::uint16_t word = 0;
    status = ReadWord(hw, std::uint32_t{pointer} + i, &word);
    if (status != LAN1G_SUCCESS) {
      LAN1G_DIAG("%s: NVM Read Error\n");
      return status;
    }
    pba_num[(i - 1) * 2] = static_cast<std::uint8_t>(word >> 8);
    pba_num[(i - 1) * 2 + 1] = static_cast<std::uint8_t>(word);
  }
  pba_num[(length - 1) * 2] = '\0';
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_read_pba_length_generic(lan1g_hw* hw, std::uint32_t* pba_num_size) {
  LAN1G_TRACE_ENTER();
  if (pba_num_size == nullptr) {
    LAN1G_DIAG("%s: PBA buffer size was null\n");
    return LAN1G_ERR_INVALID_ARGUMENT;
  }
  std::uint16_t words[2] = {};
  std::int32_t status = lan1g_read_nvm(hw, LAN1G_NVM_PBA_OFFSET_0, 1, &words[0]);
  if (status == LAN1G_SUCCESS) status = lan1g_read_nvm(hw, LAN1G_NVM_PBA_OFFSET_1, 1, &words[1]);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  if (words[0] != LAN1G_NVM_PBA_PTR_GUARD) {
    *pba_num_size = LAN1G_PBA_NUM_STRING_LENGTH;
    return LAN1G_SUCCESS;
  }
  std::uint16_t length = 0;
  status = lan1g_read_nvm(hw, words[1], 1, &length);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  if (InvalidSectionLength(length)) {
    LAN1G_DIAG("%s: NVM PBA number section invalid length\n");
    return LAN1G_ERR_NVM_PBA_SECTION;
  }
  *pba_num_size = std::uint32_t{length} * 2 - 1;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_read_pba_num_generic(lan1g_hw* hw, std::uint32_t* pba_num) {
  LAN1G_TRACE_ENTER();
  if (pba_num == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  std::uint16_t word = 0;
  std::int32_t status = lan1g_read_nvm(hw, LAN1G_NVM_PBA_OFFSET_0, 1, &word);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  if (word == LAN1G_NVM_PBA_PTR_GUARD) {
    LAN1G_DIAG("%s: NVM Not Supported\n");
    return LAN1G_NOT_IMPLEMENTED;
  }
  *pba_num = std::uint32_t{word} << 16;
  status = lan1g_read_nvm(hw, LAN1G_NVM_PBA_OFFSET_1, 1, &word);
  if (status != LAN1G_SUCCESS) {
    LAN1G_DIAG("%s: NVM Read Error\n");
    return status;
  }
  *pba_num |= word;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_pba_block_size(lan1g_hw* hw, std::uint16_t* image, std::uint32_t image_words,
                                      std::uint16_t* pba_block_size) {
  LAN1G_TRACE_ENTER();
  std::uint16_t words[2] = {};
  std::int32_t status = ReadPbaWords(hw, image, image_words, words);
  if (status != LAN1G_SUCCESS) return status;

  std::uint16_t length = 0;
  if (words[0] == LAN1G_NVM_PBA_PTR_GUARD) {
    if (image == nullptr) {
      status = lan1g_read_nvm(hw, words[1], 1, &length);
      if (status != LAN1G_SUCCESS) return status;
    } else {
      if (image_words <= words[1]) return LAN1G_ERR_PARAM;
      length = image[words[1]];
    }
    if (InvalidSectionLength(length)) return LAN1G_ERR_NVM_PBA_SECTION;
  }
  if (pba_block_size != nullptr) *pba_block_size = length;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_read_pba_section(lan1g_hw* hw, std::uint16_t* image, std::uint32_t image_words,
                                    std::uint16_t max_pba_block_size, lan1g_pba_info* pba) {
  LAN1G_TRACE_ENTER();
  if (pba == nullptr) return LAN1G_ERR_PARAM;
  std::int32_t status = ReadPbaWords(hw, image, image_words, pba->word);
  if (status != LAN1G_SUCCESS) return status;
  if (pba->word[0] != LAN1G_NVM_PBA_PTR_GUARD) return LAN1G_SUCCESS;
  if (pba->pba_block == nullptr) return LAN1G_ERR_PARAM;

  std::uint16_t size = 0;
  status = lan1g_get_pba_block_size(hw, image, image_words, &size);
  if (status != LAN1G_SUCCESS) return status;
  if (size > max_pba_block_size) return LAN1G_ERR_PARAM;

  const std::uint16_t pointer = pba->word[1];
  if (image == nullptr) return lan1g_read_nvm(hw, pointer, size, pba->pba_block);
  // A section that ends on the image's last word still fits.
  if (std::uint32_t{pointer} + size > image_words) return LAN1G_ERR_PARAM;
  for (std::uint16_t i = 0; i < size; ++i) pba->pba_block[i] = image[pointer + i];
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_write_pba_section(lan1g_hw* hw, std::uint16_t* image, std::uint32_t image_words,
                                     lan1g_pba_info* pba) {
  LAN1G_TRACE_ENTER();
  if (pba == nullptr) return LAN1G_ERR_PARAM;
  const bool has_section = pba->word[0] == LAN1G_NVM_PBA_PTR_GUARD;
  if (has_section && pba->pba_block == nullptr) return LAN1G_ERR_PARAM;
  const std::uint16_t pointer = pba->word[1];
  const std::uint16_t length = has_section ? pba->pba_block[0] : 0;

  if (image == nullptr) {
    const std::int32_t status = lan1g_write_nvm(hw, LAN1G_NVM_PBA_OFFSET_0, 2, pba->word);
    if (status != LAN1G_SUCCESS || !has_section) return status;
    return lan1g_write_nvm(hw, pointer, length, pba->pba_block);
  }
  // An image is checked whole before any word of it changes, so a refused
  // section leaves it as it was; a section ending on the last word fits.
  if (image_words <= LAN1G_NVM_PBA_OFFSET_1) return LAN1G_ERR_PARAM;
  if (has_section && std::uint32_t{pointer} + length > image_words) return LAN1G_ERR_PARAM;
  image[LAN1G_NVM_PBA_OFFSET_0] = pba->word[0];
  image[LAN1G_NVM_PBA_OFFSET_1] = pba->word[1];
  for (std::uint16_t i = 0; i < length; ++i) image[pointer + i] = pba->pba_block[i];
  return LAN1G_SUCCESS;
}

// ---- versions -------------------------------------------------------------------------------------
void lan1g_get_fw_version(lan1g_hw* hw, lan1g_fw_version* fw_vers) {
  LAN1G_TRACE_ENTER();
  if (fw_vers == nullptr) return;
  *fw_vers = lan1g_fw_version{};

  std::uint16_t track_test = 0;
  // A word that cannot be read counts as 0, as on a blank NVM: the record stays plausible.
  (void)lan1g_read_nvm(hw, LAN1G_NVM_TRACK_ID_HIGH, 1, &track_test);
  const bool track_valid = (track_test & 0xF000) == 0x8000;

  bool image_version = false;  // whether the minor/major of word 5 follow (step "4")
  switch (hw->mac.type) {
    case lan1g_pellam:
    case lan1g_calbrin:
    case lan1g_trevant:
      if (track_valid) {
        image_version = true;
      } else {
        std::uint16_t version = 0;
        (void)lan1g_read_nvm(hw, LAN1G_NVM_VERSION, 1, &version);
        fw_vers->nvm_major = static_cast<std::uint16_t>(version >> 12);
        fw_vers->nvm_minor = static_cast<std::uint16_t>((version >> 4) & 0xFF);
        fw_vers->nvm_build = static_cast<std::uint16_t>(version & 0xF);
      }
      break;
    case lan1g_fennick:
    case lan1g_tamsin: {
      // Without an external flash the version lives in the integrated NVM.
      if (hw->mac.type == lan1g_fennick && !lan1g_get_flash_presence_fennick(hw)) {
        (void)lan1g_read_invm_version(hw, fw_vers);  // no version found: the record stays cleared
        return;
      }
      std::uint16_t pointer = 0;
      (void)lan1g_read_nvm(hw, LAN1G_NVM_EXT_VERSION_POINTER, 1, &pointer);
      if (pointer != 0 && pointer != kPointerNone) {
        std::uint16_t high = 0;
        std::uint16_t low = 0;
        if (ReadWord(hw, std::uint32_t{pointer} + kExtVersionHigh, &high) == LAN1G_SUCCESS &&
            ReadWord(hw, std::uint32_t{pointer} + kExtVersionLow, &low) == LAN1G_SUCCESS && high != 0 &&
            high != kPointerNone && low != 0 && low != kPointerNone) {
          fw_vers->ext_valid = true;
          fw_vers->ext_major = static_cast<std::uint16_t>(low >> 8);
          fw_vers->ext_build = static_cast<std::uint16_t>((low << 8) | (high >> 8));
          fw_vers->ext_patch = static_cast<std::uint16_t>(high & 0xFF);
        }
      }
      image_version = true;
      break;
    }
    case lan1g_wrenby:
      (void)lan1g_read_invm_version(hw, fw_vers);  // no version found: the record stays cleared
      return;
    default:
      return;
  }

  if (image_version) {
    std::uint16_t version = 0;
    (void)lan1g_read_nvm(hw, LAN1G_NVM_VERSION, 1, &version);
    fw_vers->nvm_major = static_cast<std::uint16_t>(version >> 12);
    const std::uint16_t minor =
        (version & 0x0F00) != 0 ? static_cast<std::uint16_t>((version >> 4) & 0xFF) : (version & 0xFF);
    fw_vers->nvm_minor = static_cast<std::uint16_t>((minor >> 4) * 10 + (minor & 0xF));
  }
  if (track_valid) {
    std::uint16_t low = 0;
    (void)lan1g_read_nvm(hw, LAN1G_NVM_TRACK_ID_LOW, 1, &low);
    fw_vers->track_id = std::uint32_t{track_test} << 16 | low;
  }
}

// ---- protected blocks --------------------------------------------------------------------------------
std::int32_t lan1g_get_protected_block_size_generic(lan1g_hw* hw, lan1g_nvm_protected_block* block,
                                                    std::uint16_t* image, std::uint32_t image_words) {
  LAN1G_TRACE_ENTER();
  if (block == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  if (block->size_words != 0) return LAN1G_SUCCESS;

  std::uint32_t start = block->word_address;
  if (block->indirect) {
    std::uint16_t pointer = 0;
    const std::int32_t status = ReadBlockPointer(hw, block, image, image_words, &pointer);
    if (status != LAN1G_SUCCESS) return status;
    if (pointer == kPointerNone) {
      block->size_words = 0;
      return LAN1G_SUCCESS;
    }
    start = pointer;
  }
  if (block->kind != LAN1G_PROTECTED_KIND_SIZED) return LAN1G_ERR_INVALID_ARGUMENT;

  // The block's second word holds its length in bytes.
  const std::uint32_t size_at = start + 1;
  std::uint16_t bytes = 0;
  if (image != nullptr) {
    if (size_at >= image_words) return LAN1G_ERR_INVALID_ARGUMENT;
    bytes = image[size_at];
  } else {
    const std::int32_t status = ReadWord(hw, size_at, &bytes);
    if (status != LAN1G_SUCCESS) return status;
  }
  block->size_words = bytes / 2u;
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_read_protected_block_generic(lan1g_hw* hw, lan1g_nvm_protected_block* block,
                                                std::uint16_t* image, std::uint32_t image_words) {
  LAN1G_TRACE_ENTER();
  if (block == nullptr || block->data == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  std::uint16_t pointer = 0;
  if (block->indirect) {
    const std::int32_t status = ReadBlockPointer(hw, block, image, image_words, &pointer);
    if (status != LAN1G_SUCCESS) return status;
  }
  if (block->size_words == 0) return LAN1G_SUCCESS;  // nothing to save
  std::uint32_t start = 0;
  const std::int32_t status = LocateBlock(hw, block, image, image_words, pointer, &start);
  if (status != LAN1G_SUCCESS) return status;
  if (image == nullptr) {
    return lan1g_read_nvm(hw, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(block->size_words),
                          block->data);
  }
  for (std::uint32_t i = 0; i < block->size_words; ++i) block->data[i] = image[start + i];
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_write_protected_block_generic(lan1g_hw* hw, lan1g_nvm_protected_block* block,
                                                 std::uint16_t* image, std::uint32_t image_words) {
  LAN1G_TRACE_ENTER();
  if (block == nullptr || block->data == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  std::uint16_t pointer = 0;
  if (block->indirect) {
    std::int32_t status = ReadBlockPointer(hw, block, image, image_words, &pointer);
    if (status != LAN1G_SUCCESS) return status;
    if (pointer == kPointerNone) {
      LAN1G_DIAG("%s: Error. Cannot merge record %d", static_cast<int>(block->word_address));
      return LAN1G_ERR_NVM;
    }
  }
  std::uint32_t start = 0;
  std::int32_t status = LocateBlock(hw, block, image, image_words, pointer, &start);
  if (status != LAN1G_SUCCESS) return status;

  const std::uint16_t mask = block->merge_mask;
  for (std::uint32_t i = 0; i < block->size_words; ++i) {
    const auto address = static_cast<std::uint16_t>(start + i);
    std::uint16_t word = 0;
    status = lan1g_read_nvm(hw, address, 1, &word);  // the device's word, also when an image is given
    if (status != LAN1G_SUCCESS) return status;
    word = static_cast<std::uint16_t>((word & ~mask) | (block->data[i] & mask));
    if (image != nullptr) {
      image[address] = word;
    } else {
      status = lan1g_write_nvm(hw, address, 1, &word);
      if (status != LAN1G_SUCCESS) return status;
    }
  }
  return LAN1G_SUCCESS;
}

namespace {

using BlockStep = std::int32_t (*)(lan1g_hw*, lan1g_nvm_protected_block*, std::uint16_t*, std::uint32_t);

[[nodiscard]] std::int32_t ForEachBlock(lan1g_hw* hw, lan1g_nvm_protected_block* blocks, std::uint16_t count,
                                        std::uint16_t* image, std::uint32_t image_words, BlockStep step) {
  if (blocks == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (blocks[i].data == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::int32_t status = step(hw, &blocks[i], image, image_words);
    if (status != LAN1G_SUCCESS) return status;
  }
  return LAN1G_SUCCESS;
}

}  // namespace

std::int32_t lan1g_read_protected_blocks_generic(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                 std::uint16_t count, std::uint16_t* image,
                                                 std::uint32_t image_words) {
  LAN1G_TRACE_ENTER();
  return ForEachBlock(hw, blocks, count, image, image_words, lan1g_read_protected_block_generic);
}

std::int32_t lan1g_write_protected_blocks_generic(lan1g_hw* hw, lan1g_nvm_protected_block* blocks,
                                                  std::uint16_t count, std::uint16_t* image,
                                                  std::uint32_t image_words) {
  LAN1G_TRACE_ENTER();
  return ForEachBlock(hw, blocks, count, image, image_words, lan1g_write_protected_block_generic);
}

std::int32_t lan1g_get_protected_blocks_from_table(lan1g_hw* hw, lan1g_nvm_protected_block* table,
                                                   std::uint16_t table_length, lan1g_nvm_protected_block* blocks,
                                                   std::uint16_t* count, std::uint32_t kind_mask,
                                                   std::uint16_t* image, std::uint32_t image_words) {
  LAN1G_TRACE_ENTER();
  if (table == nullptr || count == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  std::uint16_t found = 0;
  for (std::uint16_t i = 0; i < table_length; ++i) {
    lan1g_nvm_protected_block& record = table[i];
    if ((record.kind & kind_mask) == 0) continue;
    if (record.indirect) {
      std::uint16_t pointer = 0;
      const std::int32_t status = ReadWord(hw, record.word_address, &pointer);
      if (status != LAN1G_SUCCESS) return status;
      if (pointer == kPointerNone) continue;
    }
    if (blocks == nullptr) {
      ++found;
      continue;
    }
    if (found >= *count) return LAN1G_ERR_NO_SPACE;
    const std::int32_t status = lan1g_get_protected_block_size(hw, &record, image, image_words);
    blocks[found++] = record;
    if (status != LAN1G_SUCCESS) return status;
  }
  if (blocks == nullptr) *count = found;
  return LAN1G_SUCCESS;
}
