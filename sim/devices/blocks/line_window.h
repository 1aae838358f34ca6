// An on-chip memory behind a line window: software writes a control
// register (a line's address and a command) and the line moves between the
// memory and a row of data registers. Read and write commands may be bits
// of the control word, or every write a read; some windows show a busy bit
// that clears, or a ready bit that sets, some reads of the control register
// after the command (never, for a window stuck busy). A window over several
// memories may move each line through data registers of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "sim/devices/blocks/register_file.h"

namespace sim {

struct LineWindowLayout {
  std::uint32_t control;
  std::uint32_t data;  // the first data register; the rest follow 4 bytes apart
  std::uint32_t dwords = 4;
  std::uint32_t read = 0;   // the read command bit; 0: every write of the control reads the line
  std::uint32_t write = 0;  // the write command bit; 0: the window only reads
  // Busy: the bits of it the command wrote (a window may name the command
  // bits themselves) stay set and clear some reads of the control later.
  // Ready: cleared by the command, set some reads of the control later.
  std::uint32_t busy = 0;
  std::uint32_t ready = 0;
};

// The memory's dwords by key, absent ones 0 (a zero written where nothing
// is stored adds nothing): the model's own, which may
// hold other windows' memory under other keys.
using LineMemory = std::map<std::uint64_t, std::uint32_t>;

class LineWindow {
 public:
  // The key of the line's first dword for a control word, or none when the
  // word names no line the model keeps (nothing moves); the line's dwords
  // are at key + 4 i.
  using LineKey = std::function<std::optional<std::uint64_t>(std::uint32_t control)>;
  // The data registers a control word's line moves through, in place of
  // the layout's.
  struct LineData {
    std::uint32_t data;
    std::uint32_t dwords;
  };
  using DataOf = std::function<LineData(std::uint32_t control)>;

  // `reads` is how many reads of the control still see the busy bit set or
  // the ready bit clear (none: for ever); it must outlive the window, and a
  // null one means 0. `stored` counts dwords written into the memory.
  LineWindow(RegisterFile& file, const LineWindowLayout& layout, LineMemory& memory, LineKey key,
             const std::optional<std::uint32_t>* reads = nullptr, std::uint32_t* stored = nullptr,
             DataOf data_of = {});
  LineWindow(const LineWindow&) = delete;
  LineWindow& operator=(const LineWindow&) = delete;

 private:
  void Command(RegisterFile& file, std::uint32_t written);
  void Polled(RegisterFile& file);

  LineWindowLayout layout_;
  LineMemory& memory_;
  LineKey key_;
  const std::optional<std::uint32_t>* reads_;
  std::uint32_t* stored_;
  DataOf data_of_;
  std::optional<std::uint32_t> left_;  // reads still to see the command under way; none: for ever
  bool pending_ = false;
};

}  // namespace sim
