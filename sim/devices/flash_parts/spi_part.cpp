#include "sim/devices/flash_parts/spi_part.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace sim {

SpiPartRow CommonSpiPartRow(std::uint16_t id, std::uint32_t size) {
  SpiPartRow row{};
  row.jedec_id = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id),
                  static_cast<std::uint8_t>(std::countr_zero(std::max<std::uint32_t>(size, 1)))};
  row.size = size;
  row.sector_size = 0x1000;
  row.block_size = 0x10000;
  row.page_size = 256;
  row.chip_erase = 0xC7;
  row.sector_erase = 0x20;
  row.block_erase = 0xD8;
  row.page_program = true;
  return row;
}

using namespace spi_part;

SpiPart::SpiPart(const SpiPartRow& row, std::uint32_t busy_polls, std::vector<std::uint8_t> storage, bool storage_blank)
    : PinTarget(false, Levels{.select = true, .clock = false}),
      row_(row),
      busy_polls_(busy_polls),
      memory_(std::move(storage)) {
  if (!storage_blank || memory_.size() != row.size) memory_.assign(row.size, 0xFF);
}

void SpiPart::Select(bool active) {
  selected_ = active;
  const bool whole = shifter_.partial_bits() == 0;
  std::uint32_t answered = shifter_.answer_bytes_started();
  shifter_.Restart();  // a new cycle, or the line released
  if (active) {
    in_.clear();
    return;
  }
  if (in_.empty()) return;
  SpiPartOutcome outcome = SpiPartOutcome::kIgnored;
  std::uint8_t opcode = in_[0];
  if (AnswerAfter(opcode)) {
    outcome = ((status_ & kBusy) && opcode != 0x05) ? SpiPartOutcome::kBusy : SpiPartOutcome::kAnswered;
    if (outcome == SpiPartOutcome::kBusy) answered = 0;
  } else if (whole) {
    outcome = Execute();
  }
  if (opcode != 0x50) write_status_enabled_ = false;
  log.push_back({opcode, std::vector<std::uint8_t>(in_.begin() + 1, in_.end()), answered, outcome});
}

void SpiPart::ClockRise(bool data_in) {
  if (!selected_) return;
  if (const std::optional<std::uint8_t> byte = shifter_.Rise(data_in)) ByteIn(*byte);
}

void SpiPart::ClockFall() {
  if (!selected_) return;
  shifter_.Fall([this](std::uint32_t index) { return AnswerByte(index); });
}

std::optional<std::uint32_t> SpiPart::AnswerAfter(std::uint8_t opcode) const {
  switch (opcode) {
    case 0x9F: return 0;
    case 0x05: return 0;
    case 0x03: return 3;
    case 0x90: return row_.id_90 ? std::optional<std::uint32_t>(3) : std::nullopt;
    case 0xAB: return row_.id_ab ? std::optional<std::uint32_t>(3) : std::nullopt;
    case 0x15: return row_.id_15 ? std::optional<std::uint32_t>(0) : std::nullopt;
    default: return std::nullopt;
  }
}

void SpiPart::ByteIn(std::uint8_t byte) {
  in_.push_back(byte);
  std::optional<std::uint32_t> after = AnswerAfter(in_[0]);
  if (!after || in_.size() != 1 + *after) return;
  // A busy part answers only the status read; the line stays high.
  if ((status_ & kBusy) && in_[0] != 0x05) return;
  shifter_.Answer();
}

std::uint8_t SpiPart::AnswerByte(std::uint32_t index) {
  switch (in_[0]) {
    case 0x9F: return row_.jedec_id[index % 3];
    case 0x90: return (*row_.id_90)[(in_[3] + index) & 1];
    case 0xAB: return (*row_.id_ab)[index & 1];
    case 0x15: return (*row_.id_15)[index & 1];
    case 0x03: return memory_[(Address(1) + index) % row_.size];
    case 0x05: {
      std::uint8_t value = status_;
      if (index == 0 && (status_ & kBusy) && !stuck_busy_ && busy_left_ > 0 && --busy_left_ == 0) {
        status_ &= static_cast<std::uint8_t>(~(kBusy | kWriteEnabled));
      }
      return value;
    }
    default: return 0xFF;
  }
}

std::uint32_t SpiPart::Address(std::size_t first) const {
  return (std::uint32_t{in_[first]} << 16) | (std::uint32_t{in_[first + 1]} << 8) | in_[first + 2];
}

void SpiPart::StartBusy() {
  status_ |= kBusy;
  if (faults.busy_forever) stuck_busy_ = true;
  busy_left_ = busy_polls_;
  if (busy_left_ == 0 && !stuck_busy_) status_ &= static_cast<std::uint8_t>(~(kBusy | kWriteEnabled));
}

SpiPartOutcome SpiPart::Erase(std::uint32_t address, std::uint32_t size) {
  if (size == 0) return SpiPartOutcome::kIgnored;
  std::uint32_t base = address % row_.size;
  base -= base % size;
  std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{base} + size, row_.size);
  for (std::uint32_t at = base; at < end; ++at) {
    if (faults.stuck != at) memory_[at] = 0xFF;
  }
  StartBusy();
  return SpiPartOutcome::kDone;
}

SpiPartOutcome SpiPart::Execute() {
  const std::uint8_t opcode = in_[0];
  if (status_ & kBusy) return SpiPartOutcome::kBusy;
  // Inside an auto-increment sequence only the next byte and its end count.
  if (byte_programming_ && opcode != 0xAF && opcode != 0x04) return SpiPartOutcome::kIgnored;
  switch (opcode) {
    case 0x06:
      if (!faults.ignores_write_enable) status_ |= kWriteEnabled;
      return SpiPartOutcome::kDone;
    case 0x04:
      status_ &= static_cast<std::uint8_t>(~kWriteEnabled);
      if (byte_programming_) {
        byte_programming_ = false;
        StartBusy();  // the last byte is still programming
      }
      return SpiPartOutcome::kDone;
    case 0x50:
      if (!row_.enable_write_status) return SpiPartOutcome::kIgnored;
      write_status_enabled_ = true;
      return SpiPartOutcome::kDone;
    case 0x01:
      if (in_.size() < 2) return SpiPartOutcome::kIgnored;
      if (!(status_ & kWriteEnabled) && !write_status_enabled_) return SpiPartOutcome::kNotEnabled;
      // Status writes complete within the fixed wait software gives them.
      status_ = static_cast<std::uint8_t>((status_ & ~kWritable & ~kWriteEnabled) | (in_[1] & kWritable));
      return SpiPartOutcome::kDone;
    default:
      break;
  }
  if (byte_programming_) {  // AFh with one data byte
    if (in_.size() < 2) return SpiPartOutcome::kIgnored;
    memory_[next_address_ % row_.size] &= in_[1];
    ++next_address_;
    return SpiPartOutcome::kDone;
  }
  const bool program = (opcode == 0x02 && row_.page_program) || (opcode == 0xAF && row_.byte_program);
  const bool chip = opcode != 0 && opcode == row_.chip_erase;
  const bool sector = opcode != 0 && opcode == row_.sector_erase;
  const bool block = opcode != 0 && opcode == row_.block_erase;
  if (!program && !chip && !sector && !block) return SpiPartOutcome::kIgnored;
  if (in_.size() < (chip ? 1u : program ? 5u : 4u)) return SpiPartOutcome::kIgnored;
  if (!(status_ & kWriteEnabled)) return SpiPartOutcome::kNotEnabled;
  if (status_ & kBlockProtect) {
    status_ &= static_cast<std::uint8_t>(~kWriteEnabled);
    return SpiPartOutcome::kProtected;
  }
  if (chip) return Erase(0, row_.size);
  if (sector) return Erase(Address(1), row_.sector_size);
  if (block) return Erase(Address(1), row_.block_size);
  const std::uint32_t address = Address(1) % row_.size;
  if (opcode == 0xAF) {
    // Each byte completes within the fixed wait software gives it; the
    // sequence stays write-enabled until 04h ends it.
    memory_[address] &= in_[4];
    next_address_ = address + 1;
    byte_programming_ = true;
    return SpiPartOutcome::kDone;
  }
  // A page program wraps within its page; later bytes for the same cell win.
  const std::uint32_t page = row_.page_size ? row_.page_size : row_.size;
  const std::uint32_t base = address - address % page;
  std::vector<std::optional<std::uint8_t>> buffer(page);
  for (std::size_t j = 4; j < in_.size(); ++j) buffer[(address % page + (j - 4)) % page] = in_[j];
  for (std::uint32_t at = 0; at < page && base + at < row_.size; ++at) {
    if (buffer[at]) memory_[base + at] &= *buffer[at];
  }
  StartBusy();
  return SpiPartOutcome::kDone;
}

void SpiPart::Cycle(const std::vector<std::uint8_t>& out, std::uint8_t* in, std::uint32_t in_bytes) {
  SetChipSelect(false);
  for (const std::uint8_t byte : out) {
    for (int bit = 7; bit >= 0; --bit) {
      SetDataIn(((byte >> bit) & 1) != 0);
      SetClock(true);
      SetClock(false);
    }
  }
  for (std::uint32_t i = 0; i < in_bytes; ++i) {
    std::uint8_t byte = 0;
    for (int bit = 7; bit >= 0; --bit) {
      SetClock(true);
      byte = static_cast<std::uint8_t>(byte << 1 | (DataOut() ? 1 : 0));
      SetClock(false);
    }
    in[i] = byte;
  }
  SetChipSelect(true);
}

}  // namespace sim
