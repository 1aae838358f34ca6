#include "sim/devices/lan10o/lan10o_flash.h"

#include <algorithm>

namespace sim {

using namespace lan10o;

Lan10oFlash::Lan10oFlash(RegisterFile& registers, const Lan10oFlashSetup& setup)
    : stuck_busy(setup.stuck_busy),
      fifo_never_ready(setup.fifo_never_ready),
      fifo_blocked(setup.fifo_blocked),
      registers_(registers),
      part_(std::make_unique<SpiPart>(CommonSpiPartRow(kFlashId, kFlashBytes), setup.write_polls)),
      busy_reads_(setup.busy_reads) {
  std::copy_n(setup.image.begin(), std::min<std::size_t>(setup.image.size(), kFlashBytes), part_->memory().begin());
  registers_.OnWrite(kFlashCommand, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    Run(static_cast<std::uint32_t>(file.Value(kFlashCommand)));
  });
  // Reading the command register gives the controller's state; each read
  // while busy counts down.
  registers_.OnRead(kFlashCommand, [this](RegisterFile& file, std::uint32_t) {
    std::uint32_t state = fifo_never_ready || fifo_blocked ? 0 : kFlashFifoReady;
    if ((ran_ && stuck_busy) || busy_left_ > 0) state |= kFlashBusy;
    if (busy_left_ > 0) --busy_left_;
    file.Set(kFlashCommand, state);
  });
  registers_.Set(kFlashCommand, kFlashFifoReady);
}

void Lan10oFlash::Reset() {
  busy_left_ = 0;
  ran_ = false;
}

std::vector<std::uint8_t> Lan10oFlash::Transfer(const std::vector<std::uint8_t>& out, std::uint32_t in_bytes) {
  std::vector<std::uint8_t> in(in_bytes);
  part_->Cycle(out, in.data(), in_bytes);
  return in;
}

void Lan10oFlash::Run(std::uint32_t command) {
  if (busy_left_ > 0 || (ran_ && stuck_busy)) return;  // lost
  const auto opcode = static_cast<std::uint8_t>(command >> 24);
  // Reads and programs move the whole dword of the address.
  if (opcode == kFlashRead || opcode == kFlashProgram) command &= ~3u;
  const std::uint8_t address[3] = {static_cast<std::uint8_t>(command >> 16), static_cast<std::uint8_t>(command >> 8),
                                   static_cast<std::uint8_t>(command)};
  const auto data = static_cast<std::uint32_t>(registers_.Value(kFlashData));
  switch (opcode) {
    case kFlashWriteStatus:
      Transfer({0x01, static_cast<std::uint8_t>(data)}, 0);
      fifo_blocked = false;
      break;
    case kFlashProgram:
      // The data register's low byte goes to the lowest address.
      Transfer({0x02, address[0], address[1], address[2], static_cast<std::uint8_t>(data),
                static_cast<std::uint8_t>(data >> 8), static_cast<std::uint8_t>(data >> 16),
                static_cast<std::uint8_t>(data >> 24)},
               0);
      break;
    case kFlashReadStatus:
      registers_.Set(kFlashData, Transfer({0x05}, 1)[0]);
      break;
    case kFlashWriteEnable:
    case kFlashChipErase:
      Transfer({opcode}, 0);
      break;
    case kFlashRead: {
      // The part's plain read serves it; a busy part answers all ones.
      const std::vector<std::uint8_t> in = Transfer({0x03, address[0], address[1], address[2]}, 4);
      registers_.Set(kFlashData, std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
                                     std::uint32_t{in[3]} << 24);
      break;
    }
    case kFlashBlockErase:
      Transfer({opcode, address[0], address[1], address[2]}, 0);
      break;
    default:
      return;  // not a command of this controller
  }
  commands.push_back(command);
  ran_ = true;
  busy_left_ = busy_reads_;
}

}  // namespace sim
