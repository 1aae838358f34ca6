#include "sim/devices/flash_parts/parallel_part.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace sim {

namespace {
std::string Hex(const char* format, std::uint32_t a, std::uint32_t b = 0) {
  char text[48];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}
}  // namespace

ParallelPartRow CommonParallelPartRow(std::uint16_t id, std::uint32_t size) {
  return {.maker = static_cast<std::uint8_t>(id >> 8),
          .device = static_cast<std::uint8_t>(id),
          .size = size,
          .command_mask = 0x7FFF,
          .unlocked_commands = true,
          .single_commands = false,
          .block_size = 0,
          .buffer_page = 0};
}

ParallelPart::ParallelPart(const ParallelPartRow& row, std::uint32_t busy_reads)
    : row_(row), busy_reads_(busy_reads), memory_(row.size, 0xFF) {}

bool ParallelPart::At(std::uint32_t offset, std::uint32_t command) const {
  return (offset & row_.command_mask) == (command & row_.command_mask);
}

void ParallelPart::StartBusy() {
  busy_ = true;
  busy_left_ = busy_reads_;
  toggle_ = false;
  if (busy_left_ == 0 && !faults.never_completes) busy_ = false;
}

void ParallelPart::Program(std::uint32_t offset, std::uint8_t value) {
  offset %= row_.size;
  memory_[offset] &= value;  // programming only clears bits
  operations.push_back(Hex("program 0x%04X=0x%02X", offset, value));
}

void ParallelPart::Erase(std::uint32_t base, std::uint32_t size, const std::string& what) {
  std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{base} + size, row_.size);
  for (std::uint32_t at = base; at < end; ++at) {
    if (faults.stuck != at) memory_[at] = 0xFF;
  }
  operations.push_back(what);
}

void ParallelPart::CommitPage() {
  for (const auto& [offset, value] : page_) Program(offset, value);
  busy_value_ = page_.empty() ? 0 : static_cast<std::uint8_t>(~page_.back().second & 0x80);
  page_.clear();
  mode_ = Mode::kRead;
  StartBusy();
}

std::uint8_t ParallelPart::Read(std::uint32_t offset) {
  // The page load ends when software stops writing and starts polling.
  if (mode_ == Mode::kPage) CommitPage();
  std::uint8_t value;
  if (busy_) {
    value = static_cast<std::uint8_t>(busy_value_ | (toggle_ ? 0x40 : 0));
    toggle_ = !toggle_;
    if (!faults.never_completes && --busy_left_ == 0) busy_ = false;
  } else if (mode_ == Mode::kId) {
    std::uint32_t low = offset & 0xFF;
    value = low == 0 ? row_.maker : low == 1 ? row_.device : 0;
  } else {
    value = memory_[offset % row_.size];
  }
  log.push_back({offset, value, false});
  return value;
}

void ParallelPart::Write(std::uint32_t offset, std::uint8_t value) {
  log.push_back({offset, value, true});
  if (busy_) return;  // a running program or erase takes no commands
  if (mode_ == Mode::kPage) {
    const std::uint32_t page = row_.buffer_page;
    if (page_.empty() || page_.front().first / page == offset / page) {
      page_.emplace_back(offset, value);
      return;
    }
    CommitPage();  // a write outside the page ends the load
    return;
  }
  switch (mode_) {
    case Mode::kProgram:
      mode_ = Mode::kRead;
      Program(offset, value);
      busy_value_ = static_cast<std::uint8_t>(~value & 0x80);
      StartBusy();
      return;
    case Mode::kSingleProgram:
      // Completes within the fixed wait software gives it.
      mode_ = Mode::kRead;
      Program(offset, value);
      return;
    case Mode::kSingleErase:
      mode_ = Mode::kRead;
      if (value == 0x20) Erase(0, row_.size, "erase");
      return;
    default:
      break;
  }
  if (row_.unlocked_commands) {
    if (unlock_ == 0 && value == 0xAA && At(offset, 0x5555)) {
      unlock_ = 1;
      return;
    }
    if (unlock_ == 1 && value == 0x55 && At(offset, 0x2AAA)) {
      unlock_ = 2;
      return;
    }
    if (unlock_ == 2) {
      unlock_ = 0;
      if (erase_setup_) {
        erase_setup_ = false;
        busy_value_ = 0;
        if (value == 0x10 && At(offset, 0x5555)) {
          Erase(0, row_.size, "chip erase");
          StartBusy();
        } else if (value == 0x30 && row_.block_size) {
          std::uint32_t base = offset % row_.size;
          base -= base % row_.block_size;
          Erase(base, row_.block_size, Hex("block erase 0x%X", base));
          StartBusy();
        }
        return;
      }
      if (At(offset, 0x5555)) {
        switch (value) {
          case 0x90: mode_ = Mode::kId; operations.push_back("id mode"); return;
          case 0xF0: mode_ = Mode::kRead; operations.push_back("read mode"); return;
          case 0xA0: mode_ = row_.buffer_page ? Mode::kPage : Mode::kProgram; return;
          case 0x80: erase_setup_ = true; return;
          default: break;
        }
      }
    }
    unlock_ = 0;
  }
  if (value == 0xF0 || (row_.single_commands && value == 0xFF)) {
    if (mode_ != Mode::kRead) operations.push_back("read mode");
    mode_ = Mode::kRead;
    erase_setup_ = false;
    return;
  }
  if (!row_.single_commands) return;
  switch (value) {
    case 0x40: mode_ = Mode::kSingleProgram; return;
    case 0x20: mode_ = Mode::kSingleErase; return;
    case 0xC0:
    case 0xA0: mode_ = Mode::kRead; return;  // verify: reads answer the array
    default: return;
  }
}

std::uint64_t ParallelPart::ReadMirrored(std::uint64_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value |= std::uint64_t{Read(static_cast<std::uint32_t>((offset + i) % row_.size))} << (8 * i);
  }
  return value;
}

void ParallelPart::WriteMirrored(std::uint64_t offset, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    Write(static_cast<std::uint32_t>((offset + i) % row_.size), static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

DeviceAccess ParallelPart::MirroredWindow() {
  DeviceAccess window;
  window.read = [this](std::uint64_t offset, int width) { return ReadMirrored(offset, width); };
  window.write = [this](std::uint64_t offset, std::uint64_t value, int width) { WriteMirrored(offset, value, width); };
  return window;
}

std::uint64_t ParallelPart::MirroredWindowBytes() const {
  return std::max<std::uint64_t>(std::bit_ceil(std::uint64_t{row_.size}), 0x10000);
}

}  // namespace sim
