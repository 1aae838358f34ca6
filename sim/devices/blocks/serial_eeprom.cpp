#include "sim/devices/blocks/serial_eeprom.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace sim {

// ---- Microwire -----------------------------------------------------------------

namespace {
constexpr std::uint32_t kMicrowireRead = 0x2;  // the two opcode bits after the start bit
constexpr std::uint32_t kMicrowireWrite = 0x1;
constexpr std::uint32_t kMicrowireErase = 0x3;
constexpr std::uint32_t kMicrowireSpecial = 0x0;  // enable, disable: the top two address bits say which
}  // namespace

MicrowireEeprom::MicrowireEeprom(std::vector<std::uint16_t> words, int address_bits, std::uint32_t busy_polls)
    : SerialEeprom(true), words_(std::move(words)), address_bits_(address_bits), busy_polls_(busy_polls) {
  if (words_.empty()) words_.assign(std::size_t{1} << address_bits_, 0xFFFF);
}

namespace {

int AddressBitsFor(std::size_t words) {
  int bits = 6;
  while ((std::size_t{1} << bits) < words) ++bits;
  return bits;
}

}  // namespace

MicrowireEeprom::MicrowireEeprom(const MicrowireEepromSetup& setup)
    : MicrowireEeprom(setup.words, AddressBitsFor(setup.words.size()), setup.busy_polls) {
  faults.busy_forever = setup.busy_forever;
}

void MicrowireEeprom::Select(bool active) {
  if (selected_ && !active) EndCycle();
  selected_ = active;
  started_ = false;
  bits_ = 0;
  opcode_ = address_ = data_ = 0;
  reading_ = false;
  read_words_.clear();
  data_out_ = true;
}

void MicrowireEeprom::ClockRise(bool data_in) {
  if (!selected_) return;
  if (reading_) {
    ++read_bit_;
    if (read_bit_ == 16) {
      ++read_address_;
      read_bit_ = 0;
    }
    if (read_bit_ == 0) read_words_.push_back(Word(read_address_));
    data_out_ = ((Word(read_address_) >> (15 - read_bit_)) & 1) != 0;
    return;
  }
  if (!started_) {
    started_ = data_in;  // zeros before the start bit are idle clocks
    return;
  }
  const std::uint32_t bit = data_in ? 1 : 0;
  ++bits_;
  if (bits_ <= 2) {
    opcode_ = opcode_ << 1 | bit;
  } else if (bits_ <= 2 + address_bits_) {
    address_ = address_ << 1 | bit;
  } else {
    data_ = data_ << 1 | bit;
  }
  if (bits_ == 2 + address_bits_ && opcode_ == kMicrowireRead) {
    reading_ = true;
    read_address_ = address_;
    read_bit_ = -1;
    data_out_ = false;  // the dummy bit
  }
}

bool MicrowireEeprom::DataOut() {
  if (!selected_) return true;
  if (reading_) return data_out_;
  if (started_) return true;
  // Between commands the line tells ready from busy; each look is a poll.
  if (stuck_) return false;
  if (busy_left_ == 0) return true;
  --busy_left_;
  return false;
}

void MicrowireEeprom::EndCycle() {
  if (!started_) return;
  const int command_bits = 2 + address_bits_;
  if (opcode_ == kMicrowireRead) {
    if (reading_) Log({0x6, address_, read_words_, SerialEepromOutcome::kRead});
    else Log({0x6, address_, {}, SerialEepromOutcome::kIgnored});
    return;
  }
  const std::uint32_t code = 0x4 | opcode_;
  const bool write = opcode_ == kMicrowireWrite;
  const int needed = write ? command_bits + 16 : command_bits;
  std::vector<std::uint16_t> data;
  if (write && bits_ == needed) data.push_back(static_cast<std::uint16_t>(data_));
  if (bits_ != needed) {
    Log({code, address_, data, SerialEepromOutcome::kIgnored});
    return;
  }
  if (Busy()) {
    Log({code, address_, data, SerialEepromOutcome::kBusy});
    return;
  }
  if (opcode_ == kMicrowireSpecial) {
    const std::uint32_t which = address_ >> (address_bits_ - 2);
    const std::uint32_t full = code << 2 | which;  // 0x13 enable, 0x10 disable
    if (which == 0x3 || which == 0x0) {
      write_enabled_ = which == 0x3;
      Log({full, address_, {}, write_enabled_ ? SerialEepromOutcome::kEnabled : SerialEepromOutcome::kDisabled});
    } else {
      Log({full, address_, {}, SerialEepromOutcome::kIgnored});  // erase all, write all: not fitted
    }
    return;
  }
  if (!write_enabled_) {
    Log({code, address_, data, SerialEepromOutcome::kNotEnabled});
    return;
  }
  if (!faults.write_lost && !Locked(address_)) {
    SetWord(address_, opcode_ == kMicrowireErase ? 0xFFFF : static_cast<std::uint16_t>(data_));
  }
  busy_left_ = busy_polls_;
  if (faults.busy_forever && !stuck_used_) stuck_ = stuck_used_ = true;
  Log({code, address_, data, SerialEepromOutcome::kWritten});
}

// ---- SPI -----------------------------------------------------------------------

namespace {
constexpr std::uint8_t kSpiRead = 0x03;
constexpr std::uint8_t kSpiWrite = 0x02;
constexpr std::uint8_t kSpiWriteEnable = 0x06;
constexpr std::uint8_t kSpiWriteDisable = 0x04;
constexpr std::uint8_t kSpiReadStatus = 0x05;
constexpr std::uint8_t kNinthBit = 0x08;  // in read and write opcodes of 8-address-bit parts
}  // namespace

SpiEeprom::SpiEeprom(std::vector<std::uint16_t> words, int address_bits, std::uint32_t page_bytes,
                     std::uint32_t busy_polls)
    : SerialEeprom(false),
      address_bits_(address_bits),
      page_bytes_(page_bytes == 0 ? 1 : page_bytes),
      busy_polls_(busy_polls) {
  if (words.empty()) words.assign(address_bits == 8 ? 256 : 4096, 0xFFFF);
  for (std::uint16_t word : words) {
    bytes_.push_back(static_cast<std::uint8_t>(word));
    bytes_.push_back(static_cast<std::uint8_t>(word >> 8));
  }
}

std::uint16_t SpiEeprom::Word(std::uint32_t index) const {
  const std::size_t at = 2 * (index % WordCount());
  return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

void SpiEeprom::SetWord(std::uint32_t index, std::uint16_t value) {
  const std::size_t at = 2 * (index % WordCount());
  bytes_[at] = static_cast<std::uint8_t>(value);
  bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t SpiEeprom::status() const {
  return static_cast<std::uint8_t>((Busy() ? 0x01 : 0) | (write_enabled_ ? 0x02 : 0));
}

void SpiEeprom::Select(bool active) {
  if (selected_ && !active) EndCycle();
  selected_ = active;
  in_.clear();
  shifter_.Restart();
  answered_.clear();
}

std::uint32_t SpiEeprom::CycleAddress() const {
  const std::uint8_t opcode = in_[0];
  std::uint32_t address = AddressBytes() == 1 ? in_[1] | static_cast<std::uint32_t>(opcode & kNinthBit) << 5
                                              : static_cast<std::uint32_t>(in_[1]) << 8 | in_[2];
  return address % static_cast<std::uint32_t>(bytes_.size());
}

std::uint8_t SpiEeprom::AnswerByte(std::uint32_t index) {
  const std::uint8_t opcode = in_[0];
  std::uint8_t byte = 0xFF;
  if (opcode == kSpiReadStatus) {
    byte = status();
  } else if (!Busy()) {
    byte = bytes_[(CycleAddress() + index) % bytes_.size()];
  }
  answered_.push_back(byte);
  return byte;
}

void SpiEeprom::ClockRise(bool data_in) {
  if (!selected_) return;
  const std::optional<std::uint8_t> byte = shifter_.Rise(data_in);
  if (!byte) return;
  in_.push_back(*byte);
  const std::uint8_t opcode = static_cast<std::uint8_t>(in_[0] & ~(AddressBytes() == 1 ? kNinthBit : 0));
  if ((opcode == kSpiRead && in_.size() == 1 + AddressBytes()) || (in_[0] == kSpiReadStatus && in_.size() == 1)) {
    shifter_.Answer();
  }
}

void SpiEeprom::ClockFall() {
  if (!selected_) return;
  shifter_.Fall([this](std::uint32_t index) { return AnswerByte(index); });
}

void SpiEeprom::EndCycle() {
  if (in_.empty()) {
    if (shifter_.partial_bits() != 0) Log({0, 0, {}, SerialEepromOutcome::kIgnored});
    return;
  }
  const std::uint8_t code = in_[0];
  const std::uint8_t opcode = static_cast<std::uint8_t>(code & ~(AddressBytes() == 1 ? kNinthBit : 0));
  const bool addressed = (opcode == kSpiRead || opcode == kSpiWrite) && in_.size() >= 1 + AddressBytes();
  const std::uint32_t address = addressed ? CycleAddress() : 0;
  std::vector<std::uint16_t> bytes;
  if (opcode == kSpiRead || code == kSpiReadStatus) {
    // Answer bytes that went out whole.
    bytes.assign(answered_.begin(), answered_.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                            answered_.size(), shifter_.answer_bytes_whole())));
    const bool busy_read = opcode == kSpiRead && Busy();
    // Each status byte that went out whole is a poll of the busy part.
    if (code == kSpiReadStatus && !stuck_) {
      busy_left_ -= std::min<std::uint32_t>(busy_left_, static_cast<std::uint32_t>(bytes.size()));
    }
    Log({code, address, bytes, busy_read ? SerialEepromOutcome::kBusy : SerialEepromOutcome::kRead});
    return;
  }
  if (addressed) bytes.assign(in_.begin() + 1 + AddressBytes(), in_.end());
  const bool whole = shifter_.partial_bits() == 0;
  if (code == kSpiWriteEnable || code == kSpiWriteDisable) {
    if (!whole || in_.size() != 1) {
      Log({code, 0, {}, SerialEepromOutcome::kIgnored});
    } else if (Busy()) {
      Log({code, 0, {}, SerialEepromOutcome::kBusy});
    } else {
      write_enabled_ = code == kSpiWriteEnable;
      Log({code, 0, {}, write_enabled_ ? SerialEepromOutcome::kEnabled : SerialEepromOutcome::kDisabled});
    }
    return;
  }
  if (opcode != kSpiWrite || !whole || bytes.empty()) {
    Log({code, address, bytes, SerialEepromOutcome::kIgnored});
    return;
  }
  if (Busy()) {
    Log({code, address, bytes, SerialEepromOutcome::kBusy});
    return;
  }
  if (!write_enabled_) {
    Log({code, address, bytes, SerialEepromOutcome::kNotEnabled});
    return;
  }
  // Bytes past the end of the page wrap to its start.
  const std::uint32_t page = address - address % page_bytes_;
  for (std::size_t i = 0; i < bytes.size() && !faults.write_lost; ++i) {
    const std::uint32_t at = page + static_cast<std::uint32_t>((address % page_bytes_ + i) % page_bytes_);
    if (Locked(static_cast<std::uint32_t>((at % bytes_.size()) / 2))) continue;
    bytes_[at % bytes_.size()] = static_cast<std::uint8_t>(bytes[i]);
  }
  write_enabled_ = false;
  busy_left_ = busy_polls_;
  if (faults.busy_forever && !stuck_used_) stuck_ = stuck_used_ = true;
  Log({code, address, bytes, SerialEepromOutcome::kWritten});
}

}  // namespace sim
