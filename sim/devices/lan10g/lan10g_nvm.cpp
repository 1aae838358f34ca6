// The 10-gigabit controller's NVM: an SPI EEPROM on the EEPROM control
// lines (dorran, velnik), reached while software's request is granted, or
// a flash behind a shadow RAM (tessal, orvik) that EEPROM control bit 23
// copies into the flash (bit 26 done; a revision-0 tessal raises bit 25
// once a copy has ended, asking for another). Either is behind the word
// read and write registers 0x10014 and 0x10018; on orvik the FLSW
// registers write the shadow RAM too.
#include <memory>
#include <utility>

#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

void Lan10g::AddNvm() {
  state_->word_read.emplace(
      NvmWordRegister::Reads(registers, kEepromRead, {.after_us = &word_done_us, .never = &read_never_done},
                             [this](std::uint32_t address) { return NvmWord(address); }));
  state_->word_read->Hook();
  // A finished read shows done without its start bit, as software's test
  // of the configuration window expects.
  registers.AlsoOnRead(kEepromRead, [](RegisterFile& file, std::uint32_t offset) {
    if ((file.Value(offset) & nvm_words::kDone) != 0) file.ClearBits(offset, nvm_words::kStart);
  });
  state_->word_write.emplace(NvmWordRegister::Writes(
      registers, kEepromWrite, {.after_us = &word_done_us, .never = &write_never_done},
      [this](std::uint32_t address, std::uint16_t word) { StoreWord(address, word); }));
  state_->word_write->Hook();
  registers.OnWrite(kEepromControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    EepromControlWritten(file, offset, written);
  });
  // Each read that still misses the grant brings it closer.
  registers.OnReadDone(kEepromControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    const std::uint64_t value = file.Value(offset);
    if ((value & kEeRequest) == 0 || (value & kEeGrant) != 0 || !grant_after_reads) return;
    if (state_->grant_reads > 0) --state_->grant_reads;
    if (state_->grant_reads == 0) file.SetBits(offset, kEeGrant);
  });
  state_->shadow.copied = [this] {
    ++flash_updates;
    ShowEepromControl();
  };
  if (personality != Lan10gPersonality::kOrvik) return;
  registers.OnWrite(kFlswControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    if (state_->flsw) state_->flsw->WriteControl(static_cast<std::uint32_t>(file.Value(offset)));
  });
  registers.OnRead(kFlswControl, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, state_->flsw ? state_->flsw->ReadControl() : 0);
  });
  registers.OnWrite(kFlswData, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    if (state_->flsw) state_->flsw->WriteData(static_cast<std::uint32_t>(file.Value(offset)));
  });
  registers.OnRead(kFlswData, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, state_->flsw ? state_->flsw->ReadData() : 0);
  });
  registers.OnWrite(kFlswCount, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    if (state_->flsw) state_->flsw->WriteCount(static_cast<std::uint32_t>(file.Value(offset)));
  });
}

// Software's request, withdrawn, drops the grant; asked, it comes some
// reads later (or at once, or never). A 1 written to bit 23 starts a flash
// update.
void Lan10g::EepromControlWritten(RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
  const std::uint64_t value = file.Value(offset);
  if ((value & kEeRequest) == 0) {
    file.ClearBits(offset, kEeGrant);
  } else if ((value & kEeGrant) == 0 && grant_after_reads) {
    state_->grant_reads = *grant_after_reads;
    if (state_->grant_reads == 0) file.SetBits(offset, kEeGrant);
  }
  state_->shadow.Written(written);
  ShowEepromControl();
}

void Lan10g::UseSpi(std::vector<std::uint16_t> words, int address_bits, std::uint32_t page_bytes,
                    std::uint32_t busy_polls) {
  if (words.empty()) words.push_back(0xFFFF);
  state_->lines.reset();
  state_->flsw.reset();
  state_->flsw_flash = false;
  state_->shadow.Fit({});
  state_->eeprom = std::make_unique<SpiEeprom>(std::move(words), address_bits, page_bytes, busy_polls);
  state_->address_bits = address_bits;
  // The lines take EEPROM control's writes first; the grant and the update
  // follow.
  state_->lines.emplace(registers, *state_->eeprom,
                        RegisterLineBits{.control_register = kEepromControl,
                                         .clock = kEeClock,
                                         .select = kEeSelect,
                                         .data_register = kEepromControl,
                                         .to_part = kEeDataIn,
                                         .from_part = kEeDataOut,
                                         .gate = kEeGrant});
  registers.AlsoOnWrite(kEepromControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    EepromControlWritten(file, offset, written);
  });
  ShowEepromControl();
}

void Lan10g::UseFlash(std::vector<std::uint16_t> words) {
  if (words.empty()) words.push_back(0xFFFF);
  if (state_->lines) {
    state_->lines.reset();
    registers.OnRead(kEepromControl, nullptr);
    registers.OnWrite(kEepromControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
      EepromControlWritten(file, offset, written);
    });
  }
  state_->eeprom.reset();
  state_->address_bits = 0;
  state_->flsw.reset();
  state_->flsw_flash = false;
  if (personality == Lan10gPersonality::kOrvik) {
    state_->flsw = std::make_unique<FlswEngine>(2 * static_cast<std::uint32_t>(words.size()), 0, kFlswLayout);
    for (std::size_t i = 0; i < words.size(); ++i) {
      state_->flsw->memory()[2 * i] = static_cast<std::uint8_t>(words[i]);
      state_->flsw->memory()[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    // A byte FLSW writes is the shadow RAM's, which the next update copies.
    state_->flsw->written = [this](std::uint32_t address, std::uint8_t byte) {
      const std::uint32_t word = address / 2;
      if (word >= state_->shadow.size()) return;
      const std::uint16_t old = state_->shadow.Word(word);
      state_->shadow.SetWord(word, address % 2 == 0 ? static_cast<std::uint16_t>((old & 0xFF00) | byte)
                                                    : static_cast<std::uint16_t>((old & 0x00FF) | byte << 8));
      if (address % 2 == 1) ++nvm_writes;
    };
  }
  state_->shadow.Fit(std::move(words));
  ShowEepromControl();
}

SpiEeprom* Lan10g::eeprom() { return state_->eeprom.get(); }
const std::vector<std::uint16_t>& Lan10g::flash() const { return state_->shadow.flash; }
FlswEngine* Lan10g::flsw() { return state_->flsw.get(); }

std::uint16_t Lan10g::NvmWord(std::uint32_t index) const {
  if (state_->eeprom) return state_->eeprom->Word(index);
  if (state_->shadow.fitted()) return state_->shadow.Word(index);
  return 0xFFFF;
}

void Lan10g::StoreWord(std::uint32_t address, std::uint16_t word) {
  if (state_->eeprom) {
    if (!state_->eeprom->faults.write_lost) state_->eeprom->SetWord(address, word);
  } else if (state_->shadow.fitted()) {
    state_->shadow.SetWord(address, word);
  } else {
    return;
  }
  ++nvm_writes;
}

// The device's bits of EEPROM control: present, the part's size code and
// addressing, the flash update's bits, FLA bit 6.
void Lan10g::ShowEepromControl() {
  std::uint64_t value = registers.Value(kEepromControl) &
                        ~std::uint64_t{kEepromPresent | kEeAddress16 | kEeSize | state_->shadow.mask()};
  if (eeprom_present) value |= kEepromPresent;
  const std::uint32_t words = state_->eeprom ? state_->eeprom->WordCount() : state_->shadow.size();
  if (words != 0) {
    std::uint32_t code = 0;  // 1 << (code + 6) words
    while (code < 15 && (std::uint64_t{1} << (code + 7)) <= words) ++code;
    value |= code << kEeSizeShift;
  }
  if (state_->eeprom && state_->address_bits == 16) value |= kEeAddress16;
  if (state_->shadow.fitted()) {
    std::uint32_t bits = state_->shadow.Bits();
    const bool again = personality == Lan10gPersonality::kTessal && state_->revision == 0;
    if (!again) bits &= ~kEeFlashUpdateAgain;
    value |= bits;
  }
  registers.Set(kEepromControl, value);
  flash_switches.bit6 = flsw_writes;
  const std::uint64_t fla = registers.Value(kFlashAccess) & ~std::uint64_t{kFlaFlsw};
  registers.Set(kFlashAccess, fla | (flsw_writes ? kFlaFlsw : 0));
}

void Lan10g::ResetNvm() {
  state_->shadow.Cancel();
  state_->shadow.Reload();
  state_->word_read->Reset();
  state_->word_write->Reset();
  state_->grant_reads = 0;
}

}  // namespace sim
