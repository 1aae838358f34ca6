// An NVM as a controller's word registers reach it. A word register (the
// read register and the write register) takes a start in bit 0 with the
// word's address in bits 2-15 and, for a write, the data in bits 16-31;
// done (bit 1) clears at the start and sets once the access is over, some
// reads of the register and some time later (or never): the word read is
// then in bits 16-31, or the word written is stored. A shadow RAM holds
// the words those registers reach over a flash: an update the model starts
// copies it into the flash some time later (or never), and the model's
// control register shows the update's bits where the model says.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

namespace nvm_words {
constexpr std::uint32_t kStart = 0x1;
constexpr std::uint32_t kDone = 0x2;
constexpr std::uint32_t kAddressShift = 2;
constexpr std::uint32_t kAddressMask = 0x3FFF;
constexpr std::uint32_t kDataShift = 16;
}  // namespace nvm_words

// When a word access is done: this many reads of its register still miss
// done, and at least this long passes after the start. The switches are the
// model's, read at each access; a null one counts as 0 (or false).
struct NvmWordTiming {
  const std::uint32_t* after_reads = nullptr;
  const std::uint64_t* after_us = nullptr;
  const bool* never = nullptr;  // done never comes
};

// One word register. The model hooks the register (or calls Written and
// Read from hooks of its own, where the register has another use too).
class NvmWordRegister {
 public:
  // Reads the word at an address (the store takes it modulo its size).
  using ReadWord = std::function<std::uint16_t(std::uint32_t address)>;
  // Stores a word written.
  using WriteWord = std::function<void(std::uint32_t address, std::uint16_t word)>;

  // The read register over `read`; the write register over `write`.
  static NvmWordRegister Reads(RegisterFile& file, std::uint32_t offset, NvmWordTiming timing, ReadWord read);
  static NvmWordRegister Writes(RegisterFile& file, std::uint32_t offset, NvmWordTiming timing, WriteWord write);
  NvmWordRegister(NvmWordRegister&&) = default;

  // Puts the register's read and write hooks in `file` (the object must
  // stay where it is while they may run).
  void Hook();
  // What the hooks do: a write of `written`, and the read about to happen.
  void Written(std::uint64_t written);
  void Read();
  // A device reset: no access is pending.
  void Reset() { pending_ = false; }
  bool pending() const { return pending_; }

 private:
  NvmWordRegister(RegisterFile& file, std::uint32_t offset, NvmWordTiming timing, ReadWord read, WriteWord write);

  RegisterFile* file_;
  std::uint32_t offset_;
  NvmWordTiming timing_;
  ReadWord read_;
  WriteWord write_;
  bool pending_ = false;
  std::uint32_t reads_left_ = 0;
  std::uint64_t due_ = 0;  // virtual nanoseconds
};

// Where the model's control register shows an update: a 1 written to
// `start` starts one; `busy` reads set while one runs, `done` while none
// does, `copied` once a copy has ended since the model was made (0: the
// model has no such bit).
struct ShadowRamBits {
  std::uint32_t start;
  std::uint32_t busy = 0;
  std::uint32_t done = 0;
  std::uint32_t copied = 0;
};

class ShadowRam {
 public:
  // `update_us` and `never` are the model's switches, read at each start.
  ShadowRam(Clock& clock, const ShadowRamBits& bits, const std::uint64_t* update_us, const bool* never);
  ~ShadowRam();  // a pending copy goes with it
  ShadowRam(const ShadowRam&) = delete;
  ShadowRam& operator=(const ShadowRam&) = delete;

  // A flash of these words (none: no flash), the shadow RAM loaded from it.
  void Fit(std::vector<std::uint16_t> flash);
  bool fitted() const { return !flash.empty(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(words.size()); }
  std::uint16_t Word(std::uint32_t address) const { return words[address % words.size()]; }
  void SetWord(std::uint32_t address, std::uint16_t word) { words[address % words.size()] = word; }

  // A write of the control register: a start bit written starts an update
  // unless one runs (or there is no flash).
  void Written(std::uint64_t written);
  // Starts an update: it copies the shadow RAM into the flash `update_us`
  // later, unless `held` (something else ends it: Finish) or never.
  void Start(bool held = false);
  // Ends the update under way now.
  void Finish();
  bool updating() const { return updating_; }
  // A device reset: the update under way is lost.
  void Cancel();
  // The shadow RAM loaded from the flash again.
  void Reload() { words = flash; }
  // The control register's bits as they read now, and every bit of the block.
  std::uint32_t Bits() const;
  std::uint32_t mask() const { return bits_.start | bits_.busy | bits_.done | bits_.copied; }

  std::vector<std::uint16_t> words;  // what the word registers reach
  std::vector<std::uint16_t> flash;
  // Runs after each copy (the model's part behind the flash takes it).
  std::function<void()> copied;
  std::uint32_t copies = 0;

 private:
  Clock& clock_;
  ShadowRamBits bits_;
  const std::uint64_t* update_us_;
  const bool* never_;
  bool updating_ = false;
  std::optional<Clock::EventId> event_;
};

}  // namespace sim
