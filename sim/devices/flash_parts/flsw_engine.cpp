// The FLSW engine: a command either is taken whole (its transfer fits the
// flash and the count register) or leaves the flash alone. Data-register
// accesses outside a transfer move nothing: reads answer 0, writes are
// dropped, and both are counted in `stray_data_accesses`.
#include "sim/devices/flash_parts/flsw_engine.h"

#include <algorithm>
#include <utility>

namespace sim {

FlswEngine::FlswEngine(std::uint32_t size, std::uint32_t busy_reads, const FlswLayout& layout,
                       std::vector<std::uint8_t> storage, bool storage_blank)
    : memory_(std::move(storage)), layout_(layout), busy_reads_(busy_reads) {
  if (!storage_blank || memory_.size() != size) memory_.assign(size, 0xFF);
}

void FlswEngine::StartBusy() {
  busy_left_ = busy_reads_;
}

std::uint32_t FlswEngine::ReadControl() {
  ++control_reads;
  const bool busy = stuck_busy_ || busy_left_ > 0;
  if (busy_left_ > 0) --busy_left_;
  return (busy ? layout_.busy : layout_.done) | control_;
}

bool FlswEngine::Takes(std::uint32_t command, std::uint32_t address) const {
  if (faults.rejects || address >= size()) return false;
  switch (command) {
    case flsw::kErase:
    case flsw::kEraseDevice:
      return true;
    case flsw::kRead:
    case flsw::kWrite:
      // A transfer moves 1 to 4095 bytes, all of them inside the flash.
      return count_ >= 1 && count_ <= flsw::kLargestCount && count_ <= size() - address;
    default:
      return false;
  }
}

void FlswEngine::WriteControl(std::uint32_t value) {
  const std::uint32_t command = (value & flsw::kCommandMask) >> flsw::kCommandShift;
  const std::uint32_t address = value & flsw::kAddressMask;
  const bool accepted = Takes(command, address);
  commands.push_back({command, address, count_, accepted});
  control_ = (value & (flsw::kCommandMask | flsw::kAddressMask)) | (accepted ? layout_.accepted : 0);
  if (accepted && faults.error) control_ |= layout_.error;
  // A new command ends whatever transfer was under way.
  transferring_ = false;
  if (faults.never_ready) stuck_busy_ = true;
  if (!accepted) return;
  StartBusy();
  if (command == flsw::kEraseDevice) {
    for (std::uint32_t at = 0; at < size(); ++at) {
      if (faults.stuck != at) memory_[at] = 0xFF;
    }
    ++device_erases;
    return;
  }
  if (command == flsw::kErase) {
    const std::uint32_t sector = address & ~(flsw::kSectorBytes - 1);
    const std::uint32_t end = std::min(size(), sector + flsw::kSectorBytes);
    for (std::uint32_t at = sector; at < end; ++at) {
      if (faults.stuck != at) memory_[at] = 0xFF;
    }
    erased.push_back(sector);
    return;
  }
  command_ = command;
  next_ = address;
  left_ = count_;
  transferring_ = true;
}

std::uint32_t FlswEngine::ReadData() {
  if (!transferring_ || command_ != flsw::kRead) {
    ++stray_data_accesses;
    return 0;
  }
  const std::uint32_t bytes = std::min<std::uint32_t>(4, left_);
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(memory_[next_ + i]) << (8 * i);
  Advance(bytes);
  ++data_reads;
  return value;
}

void FlswEngine::WriteData(std::uint32_t value) {
  if (!transferring_ || command_ != flsw::kWrite) {
    ++stray_data_accesses;
    return;
  }
  const std::uint32_t bytes = std::min<std::uint32_t>(4, left_);
  for (std::uint32_t i = 0; i < bytes && !faults.writes_lost; ++i) {
    const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
    memory_[next_ + i] = layout_.stores ? byte : memory_[next_ + i] & byte;
    if (written) written(next_ + i, byte);
  }
  Advance(bytes);
  ++data_writes;
}

void FlswEngine::Advance(std::uint32_t bytes) {
  next_ += bytes;
  left_ -= bytes;
  if (left_ == 0) transferring_ = false;
  if (busy_after_data) StartBusy();
}

}  // namespace sim
