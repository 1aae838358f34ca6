// The line window (line_window.h).
#include "sim/devices/blocks/line_window.h"

#include <utility>

namespace sim {

LineWindow::LineWindow(RegisterFile& file, const LineWindowLayout& layout, LineMemory& memory, LineKey key,
                       const std::optional<std::uint32_t>* reads, std::uint32_t* stored, DataOf data_of)
    : layout_(layout),
      memory_(memory),
      key_(std::move(key)),
      reads_(reads),
      stored_(stored),
      data_of_(std::move(data_of)) {
  file.OnWrite(layout_.control, [this](RegisterFile& f, std::uint32_t, std::uint64_t written) {
    Command(f, static_cast<std::uint32_t>(written));
  });
  if (layout_.busy != 0 || layout_.ready != 0) {
    file.OnReadDone(layout_.control, [this](RegisterFile& f, std::uint32_t, std::uint64_t) { Polled(f); });
  }
}

void LineWindow::Command(RegisterFile& file, std::uint32_t written) {
  const bool reads = layout_.read == 0 || (written & layout_.read) != 0;
  const bool writes = layout_.write != 0 && (written & layout_.write) != 0;
  const bool busy = layout_.busy != 0 && (written & layout_.busy) != 0;
  const std::optional<std::uint64_t> key = key_(written);
  const LineData line = data_of_ ? data_of_(written) : LineData{layout_.data, layout_.dwords};
  // Both commands: the commit, then the read.
  for (std::uint32_t i = 0; key && writes && i < line.dwords; ++i) {
    const auto value = static_cast<std::uint32_t>(file.Value(line.data + 4 * i));
    // A zero where nothing is stored stores nothing (absent dwords read 0):
    // clearing a large table would otherwise make a node per dword.
    if (value != 0) {
      memory_[*key + 4 * i] = value;
    } else if (const auto found = memory_.find(*key + 4 * i); found != memory_.end()) {
      found->second = 0;
    }
    if (stored_ != nullptr) ++*stored_;
  }
  for (std::uint32_t i = 0; key && reads && i < line.dwords; ++i) {
    const auto found = memory_.find(*key + 4 * i);
    file.Set(line.data + 4 * i, found == memory_.end() ? 0 : found->second);
  }
  if (!busy && layout_.ready == 0) return;
  left_ = reads_ != nullptr ? *reads_ : std::optional<std::uint32_t>{0};
  pending_ = true;
  if (busy) file.SetBits(layout_.control, written & layout_.busy);
  if (layout_.ready != 0) file.ClearBits(layout_.control, layout_.ready);
  if (left_ == 0u) Polled(file);
}

void LineWindow::Polled(RegisterFile& file) {
  if (!pending_ || !left_) return;  // nothing under way, or never done
  if (*left_ > 0) {
    --*left_;
    if (*left_ > 0) return;
  }
  pending_ = false;
  if (layout_.busy != 0) file.ClearBits(layout_.control, layout_.busy);
  if (layout_.ready != 0) file.SetBits(layout_.control, layout_.ready);
}

}  // namespace sim
