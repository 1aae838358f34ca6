#include "sim/devices/blocks/semaphores.h"

#include <set>
#include <utility>

namespace sim {

Semaphores::Semaphores(RegisterFile& file, std::vector<SemaphoreBit> bits)
    : file_(file), bits_(std::move(bits)), held_(bits_.size(), false) {
  std::set<std::uint32_t> offsets;
  for (const SemaphoreBit& bit : bits_) offsets.insert(bit.offset);
  // Bits firmware holds read as it holds them whatever software writes.
  for (std::uint32_t offset : offsets) {
    file.OnWrite(offset, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
      for (const SemaphoreBit& bit : bits_) {
        if (bit.offset != offset) continue;
        if (On(bit.refused) || On(bit.held_clear)) file.ClearBits(offset, bit.bit);
        if (On(bit.held_set)) file.SetBits(offset, bit.bit);
      }
    });
  }
}

void Semaphores::Apply() {
  for (std::size_t i = 0; i < bits_.size(); ++i) {
    const SemaphoreBit& bit = bits_[i];
    if (On(bit.held_set)) {
      file_.SetBits(bit.offset, bit.bit);
    } else if (held_[i]) {
      file_.ClearBits(bit.offset, bit.bit);
    }
    if (On(bit.held_clear)) file_.ClearBits(bit.offset, bit.bit);
    held_[i] = On(bit.held_set);
  }
}

}  // namespace sim
