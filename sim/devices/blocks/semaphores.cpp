#include "sim/devices/blocks/semaphores.h"

#include <set>
#include <utility>

namespace sim {

Semaphores::Semaphores(RegisterFile& file, std::vector<SemaphoreBit> bits)
    : file_(file), bits_(std::move(bits)), applied_(bits_.size()) {
  std::set<std::uint32_t> offsets, read_offsets;
  for (const SemaphoreBit& bit : bits_) {
    offsets.insert(bit.offset);
    if (bit.taken_by_read) read_offsets.insert(bit.offset);
  }
  // Bits firmware holds read as it holds them whatever software writes.
  for (std::uint32_t offset : offsets) {
    file.AlsoOnWrite(offset, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
      for (const SemaphoreBit& bit : bits_) {
        if (bit.offset != offset) continue;
        if (On(bit.refused) || On(bit.held_clear)) file.ClearBits(offset, bit.bit);
        if (On(bit.held_set)) file.SetBits(offset, bit.bit);
      }
    });
  }
  // A read that finds such a bit clear returns it clear and takes it.
  for (std::uint32_t offset : read_offsets) {
    file.OnReadDone(offset, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t covered) {
      for (const SemaphoreBit& bit : bits_) {
        if (bit.offset != offset || !bit.taken_by_read || (covered & bit.bit) != bit.bit) continue;
        if ((file.Value(offset) & bit.bit) != 0 || On(bit.refused) || On(bit.held_clear)) continue;
        file.SetBits(offset, bit.bit);
        Note(bit, SemaphoreChange::kTakenByRead);
      }
    });
  }
}

void Semaphores::Apply() {
  for (std::size_t i = 0; i < bits_.size(); ++i) {
    const SemaphoreBit& bit = bits_[i];
    Applied& was = applied_[i];
    const Applied now{.held_set = On(bit.held_set), .held_clear = On(bit.held_clear), .left_set = On(bit.left_set)};
    if (now.held_set) {
      file_.SetBits(bit.offset, bit.bit);
    } else if (was.held_set) {
      file_.ClearBits(bit.offset, bit.bit);
    }
    if (now.held_clear) file_.ClearBits(bit.offset, bit.bit);
    if (now.left_set && !was.left_set) {
      file_.SetBits(bit.offset, bit.bit);
      Note(bit, SemaphoreChange::kLeftSet);
    }
    const bool held = now.held_set || now.held_clear;
    const bool held_before = was.held_set || was.held_clear;
    if (held && !held_before) Note(bit, SemaphoreChange::kFirmwareTook);
    if (!held && held_before) Note(bit, SemaphoreChange::kFirmwareGaveBack);
    was = now;
  }
}

void Semaphores::Note(const SemaphoreBit& bit, SemaphoreChange change) {
  log.push_back({.offset = bit.offset, .bit = bit.bit, .change = change, .time = file_.clock().Now()});
}

}  // namespace sim
