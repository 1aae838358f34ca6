// The mailbox between a physical function (PF) and its virtual functions
// (VFs): per VF sixteen 32-bit words both sides see, a control register on
// each side with the ownership, message, acknowledge and reset bits, and on
// the PF side the VF interrupt cause and VF reset event registers. The block
// keeps the state; the models that own the register files say where the
// registers sit (rows from `AddMailboxPfRows` and `AddMailboxVfRows`) and
// attach the files, so a VF's own register file and its PF's see one
// mailbox. Accesses are of whole 32-bit registers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

namespace mailbox {
// The PF's control register of one VF.
constexpr std::uint32_t kPfSend = 0x01;  // a message for the VF is in the words
constexpr std::uint32_t kPfAck = 0x02;   // the VF's message was read
constexpr std::uint32_t kPfSeesVfOwns = 0x04;
constexpr std::uint32_t kPfOwns = 0x08;
// The VF's control register.
constexpr std::uint32_t kVfSend = 0x01;
constexpr std::uint32_t kVfAck = 0x02;
constexpr std::uint32_t kVfOwns = 0x04;
constexpr std::uint32_t kVfSeesPfOwns = 0x08;
constexpr std::uint32_t kPfSent = 0x10;       // cleared by the VF's read that sees it
constexpr std::uint32_t kPfAcked = 0x20;      // cleared by the VF's read that sees it
constexpr std::uint32_t kPfResetting = 0x40;  // while the PF resets
constexpr std::uint32_t kPfResetDone = 0x80;  // cleared by the VF's read that sees it
// A message's kind: word 0 bits 0-15.
constexpr std::uint32_t kKindMask = 0xFFFF;
}  // namespace mailbox

constexpr std::uint32_t kMailboxWords = 16;
constexpr std::uint32_t kMailboxMaxVfs = 64;

// The PF's registers. VF n's control register is at `control` + 4n, its
// words at `memory` + `memory_stride` × n + 4i. The interrupt cause
// registers hold 16 VFs each (VF n in the register at `interrupt_cause` +
// 4 × (n / 16): bit n % 16 it sent a message, bit 16 + n % 16 it
// acknowledged; a 1 written clears); the reset event registers 32 each (VF
// n at `reset_event` + 4 × (n / 32), bit n % 32; a 1 written clears). A
// device may show reset event register k at a second offset,
// `reset_event_reads[k]`, which only reads.
struct MailboxPfRegisters {
  std::uint32_t control;
  std::uint32_t memory;
  std::uint32_t memory_stride = 64;
  std::uint32_t interrupt_cause;
  std::uint32_t reset_event;
  std::optional<std::array<std::uint32_t, kMailboxMaxVfs / 32>> reset_event_reads{};
};

// A VF's own registers: its control register and its words at `memory` + 4i.
struct MailboxVfRegisters {
  std::uint32_t control;
  std::uint32_t memory;
};

// The rows a register file needs for the block, handed to `add` one by one
// (constexpr, so a model's table can hold them).
template <typename Add>
constexpr void AddMailboxPfRows(const MailboxPfRegisters& r, std::uint32_t vfs, Add add) {
  for (std::uint32_t n = 0; n < vfs; ++n) {
    add(Register{.name = "PF_MAILBOX", .offset = r.control + 4 * n, .width = 4});
    for (std::uint32_t i = 0; i < kMailboxWords; ++i) {
      add(Register{.name = "PF_MAILBOX_MEMORY", .offset = r.memory + r.memory_stride * n + 4 * i, .width = 4});
    }
  }
  for (std::uint32_t k = 0; k < (vfs + 15) / 16; ++k) {
    add(Register{.name = "VF_INTERRUPT_CAUSE", .offset = r.interrupt_cause + 4 * k, .width = 4});
  }
  for (std::uint32_t k = 0; k < (vfs + 31) / 32; ++k) {
    add(Register{.name = "VF_RESET_EVENT", .offset = r.reset_event + 4 * k, .width = 4});
    if (r.reset_event_reads) add(Register{.name = "VF_RESET_EVENT", .offset = (*r.reset_event_reads)[k], .width = 4});
  }
}
template <typename Add>
constexpr void AddMailboxVfRows(const MailboxVfRegisters& r, Add add) {
  add(Register{.name = "VF_MAILBOX", .offset = r.control, .width = 4});
  for (std::uint32_t i = 0; i < kMailboxWords; ++i) {
    add(Register{.name = "VF_MAILBOX_MEMORY", .offset = r.memory + 4 * i, .width = 4});
  }
}

enum class MailboxEvent : std::uint8_t {
  kMessage,      // the VF signalled a message
  kAcknowledge,  // the VF acknowledged the PF's message
  kReset,        // the VF was reset
  // What the PF did, for a scripted VF.
  kPfMessage,      // the PF signalled a message
  kPfAcknowledge,  // the PF acknowledged the VF's message
};

// A message as its sender signalled it: the words at that moment.
struct MailboxMessage {
  std::uint64_t time;
  std::uint32_t vf;
  bool from_vf;
  std::array<std::uint32_t, kMailboxWords> words;
  bool operator==(const MailboxMessage&) const = default;
};

struct MailboxCounters {
  std::uint64_t vf_messages = 0;
  std::uint64_t vf_acks = 0;
  std::uint64_t pf_messages = 0;
  std::uint64_t pf_acks = 0;
  std::uint64_t vf_resets = 0;
  std::uint64_t lock_refusals = 0;   // a side asked for the buffer while the other held it
  std::uint64_t unowned_writes = 0;  // words written by a side that did not hold the buffer
};

class Mailbox {
 public:
  // Told of what a side did, after the registers show it.
  using Listener = std::function<void(std::uint32_t vf, MailboxEvent event)>;

  // Up to `kMailboxMaxVfs` VFs; the clock must outlive this.
  Mailbox(Clock& clock, std::uint32_t vfs);
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // Hooks the rows of `AddMailboxPfRows` (or `AddMailboxVfRows`) in `file`;
  // this must outlive every later access to the file.
  void AttachPf(RegisterFile& file, const MailboxPfRegisters& registers);
  void AttachVf(std::uint32_t vf, RegisterFile& file, const MailboxVfRegisters& registers);
  // Hooks VF `vf`'s control register alone, at `offset` of `file`: a window
  // that shows the VF's control among the PF's registers, where the words
  // are the PF's rows.
  void AttachVfControl(std::uint32_t vf, RegisterFile& file, std::uint32_t offset);
  // Unhooks a VF's rows again (they turn plain): the file may then outlive
  // the mailbox.
  static void DetachVf(RegisterFile& file, const MailboxVfRegisters& registers);
  // What the VFs do (kMessage, kAcknowledge, kReset), for a scripted PF;
  // what the PF does (kPfMessage, kPfAcknowledge), for a scripted VF.
  void Listen(Listener listener) { listener_ = std::move(listener); }
  void ListenToPf(Listener listener) { pf_listener_ = std::move(listener); }

  // The PF's device reset: every VF's words, bits and events cleared.
  void Reset();
  // A VF's function-level reset: its ownership and pending bits go, the
  // PF's reset event shows it.
  void ResetVf(std::uint32_t vf);

  // What PF software does through its registers, for a scripted PF.
  // Sends `words` (at most 16) when the VF does not hold the buffer.
  bool PfSend(std::uint32_t vf, std::span<const std::uint32_t> words);
  // Takes the VF's message: clears its interrupt cause, acknowledges.
  void PfAcknowledge(std::uint32_t vf);
  // While on, every VF's control shows the PF resetting; turning it off
  // leaves reset done for each VF's next read.
  void PfResetting(bool on);
  // Reset done for one VF (the PF's answer to its reset).
  void PfResetDone(std::uint32_t vf);
  // The PF takes VF `vf`'s buffer (when the VF does not hold it) and keeps
  // it, or lets go; true while it holds it.
  bool PfHold(std::uint32_t vf, bool on);

  // What VF software does through its registers, for a scripted VF.
  // Sends `words` (at most 16) when the PF does not hold the buffer.
  bool VfSend(std::uint32_t vf, std::span<const std::uint32_t> words);
  // Takes the PF's message: its indication is read, the PF sees the acknowledgement.
  void VfAcknowledge(std::uint32_t vf);
  // As PfHold, from the VF's side.
  bool VfHold(std::uint32_t vf, bool on);

  // The device's side, no hooks, no log, nothing consumed.
  std::uint32_t vfs() const { return static_cast<std::uint32_t>(vfs_.size()); }
  const std::array<std::uint32_t, kMailboxWords>& Words(std::uint32_t vf) const { return At(vf).words; }
  void SetWords(std::uint32_t vf, std::span<const std::uint32_t> words);
  std::uint32_t VfControl(std::uint32_t vf) const;
  std::uint32_t PfControl(std::uint32_t vf) const;
  std::uint32_t InterruptCause(std::uint32_t index) const;  // register `index`: VFs 16 × index on
  std::uint32_t ResetEvents(std::uint32_t index) const;     // register `index`: VFs 32 × index on

  const EventLog<MailboxMessage>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void SetLogging(bool on) { log_.logging = on; }
  const MailboxCounters& counters() const { return counters_; }

 private:
  struct Vf {
    std::array<std::uint32_t, kMailboxWords> words{};
    bool vf_owns = false;
    bool pf_owns = false;
    std::uint32_t pending = 0;  // kPfSent, kPfAcked, kPfResetDone not yet read by the VF
    bool sent = false;          // interrupt cause: a message from the VF
    bool acked = false;         // interrupt cause: the VF acknowledged
    bool reset = false;         // reset event
  };
  Vf& At(std::uint32_t vf);
  const Vf& At(std::uint32_t vf) const;
  bool Take(Vf& v, bool pf);
  // A side's control write: the buffer is its while it writes the ownership
  // bit and the other side does not hold it.
  void Own(Vf& v, bool pf, bool wanted);
  void Log(std::uint32_t vf, bool from_vf);
  void Tell(std::uint32_t vf, MailboxEvent event);
  void TellVf(std::uint32_t vf, MailboxEvent event);
  void HookWords(RegisterFile& file, std::uint32_t base, std::uint32_t vf, bool pf);

  Clock& clock_;
  std::vector<Vf> vfs_;
  bool pf_resetting_ = false;
  Listener listener_;
  Listener pf_listener_;
  EventLog<MailboxMessage> log_;
  MailboxCounters counters_;
};

}  // namespace sim
