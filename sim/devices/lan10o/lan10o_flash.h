// The board's serial flash behind its command controller: a command register
// (0x28) that takes opcode << 24 | address and reads back the controller's
// state, and a data register (0x2C) for what a read brings and what a program
// or status write sends. The controller runs each command on a 1 MB part
// through the part's lines. Written from what software sees of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/devices/blocks/register_file.h"
#include "sim/devices/flash_parts/spi_part.h"

namespace sim {

namespace lan10o {
inline constexpr std::uint32_t kFlashCommand = 0x28;  // write: opcode << 24 | address; read: the state below
inline constexpr std::uint32_t kFlashData = 0x2C;
inline constexpr std::uint32_t kFlashBusy = 1u << 0;       // the last command still runs
inline constexpr std::uint32_t kFlashFifoMask = 3u << 1;   // bits 1-2
inline constexpr std::uint32_t kFlashFifoReady = 1u << 1;  // binary 01: ready for a new write sequence
inline constexpr std::uint32_t kFlashBytes = 0x100000;
inline constexpr std::uint16_t kFlashId = 0x2020;  // manufacturer and memory type of the fitted part
// The controller's opcodes; it ignores any other.
inline constexpr std::uint8_t kFlashWriteStatus = 0x01, kFlashProgram = 0x02, kFlashReadStatus = 0x05,
                              kFlashWriteEnable = 0x06, kFlashRead = 0x0B, kFlashChipErase = 0xC7,
                              kFlashBlockErase = 0xD8;
}  // namespace lan10o

struct Lan10oFlashSetup {
  std::vector<std::uint8_t> image;  // the part's first bytes (at most 1 MB); the rest blank
  std::uint32_t busy_reads = 2;     // reads of 0x28 that show bit 0 after each command
  std::uint32_t write_polls = 2;    // status reads the part stays busy after a program or erase
  bool stuck_busy = false;          // bit 0 never clears once a command ran
  bool fifo_never_ready = false;    // bits 1-2 never read 01
  bool fifo_blocked = false;        // bits 1-2 read 00 until a status-register write
};

class Lan10oFlash {
 public:
  // Hooks the two registers of `registers` (which must hold them).
  Lan10oFlash(RegisterFile& registers, const Lan10oFlashSetup& setup);

  SpiPart& part() { return *part_; }
  // The board's reset: the controller idle; the part keeps its contents.
  void Reset();

  // Commands the controller ran, in order (opcode << 24 | address); one
  // written while it was busy, or with an opcode it does not know, is lost
  // and not here.
  std::vector<std::uint32_t> commands;
  // Switches a test may turn at any time.
  bool stuck_busy;
  bool fifo_never_ready;
  bool fifo_blocked;

 private:
  void Run(std::uint32_t command);
  // One chip-select cycle on the part: `out` in, then `in_bytes` answer bytes.
  std::vector<std::uint8_t> Transfer(const std::vector<std::uint8_t>& out, std::uint32_t in_bytes);

  RegisterFile& registers_;
  std::unique_ptr<SpiPart> part_;
  std::uint32_t busy_reads_;
  std::uint32_t busy_left_ = 0;
  bool ran_ = false;  // a command ran since the reset (stuck_busy holds from then on)
};

}  // namespace sim
