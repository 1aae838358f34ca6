// A scripted PF driver on the far side of a mailbox, for models whose VFs
// have no PF software of their own: it answers a VF's reset with reset done
// and, asked for it, with 0x80000001 and the VF's address; it acknowledges
// or refuses every other request by its kind (word 0 bits 0-15), takes it
// without a reply, or says nothing; it can reset the PF (for a while or for
// good), keep every VF's buffer to itself, and post messages of its own. Replies
// carry the request's kind with bit 31 (acknowledged) or bit 30 (refused),
// and bit 29 (clear to send) once the VF's reset request was answered.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/mailbox/mailbox.h"

namespace sim {

namespace mailbox {
constexpr std::uint32_t kResetRequest = 1;
constexpr std::uint32_t kClearToSend = 0x20000000;
constexpr std::uint32_t kRefused = 0x40000000;
constexpr std::uint32_t kAcknowledged = 0x80000000;
}  // namespace mailbox

// kTake: the request is acknowledged and no reply follows.
enum class MailboxAnswer : std::uint8_t { kAck, kRefuse, kSilent, kTake };

// How the PF answers one kind of request; `reply`, when given, is sent
// as it stands in place of the built one.
struct MailboxKindAnswer {
  std::uint16_t kind;
  MailboxAnswer answer = MailboxAnswer::kAck;
  std::vector<std::uint32_t> reply{};
};

struct MailboxPfScript {
  bool silent = false;  // the PF neither tells a VF its reset is done nor answers
  std::array<std::uint8_t, 6> address{};  // the reset reply's, from byte 0 of word 1
  std::map<std::uint32_t, std::array<std::uint8_t, 6>> addresses{};  // per VF, in place of `address`
  // The reset reply's word 3 (the multicast hash type) for VFs that read
  // four words; such a reply carries the address refused or not. None: three
  // words, the address only when accepted.
  std::optional<std::uint32_t> hash_type{};
  // The VFs it plays the PF for (others are left to whoever else listens); empty: every VF.
  std::vector<std::uint32_t> vfs{};
  std::optional<std::uint64_t> reset_done_us = 20;  // after a VF reset; none: never
  std::uint64_t answer_us = 100;                    // after a request
  std::vector<MailboxKindAnswer> answers{};         // kinds not named are acknowledged
  // A VF that has not had its reset answered is refused anything else.
  bool refuse_before_reset = true;
};

class MailboxResponder {
 public:
  // Listens to `mailbox`; the clock and the mailbox must outlive this.
  MailboxResponder(Clock& clock, Mailbox& mailbox, MailboxPfScript script = {});
  ~MailboxResponder();  // answers still to come are dropped
  MailboxResponder(const MailboxResponder&) = delete;
  MailboxResponder& operator=(const MailboxResponder&) = delete;

  // The PF resets: every VF sees it resetting for `for_us` (none: for
  // good), then reset done, and must have its reset answered again before
  // it is clear to send.
  void ResetPf(std::optional<std::uint64_t> for_us);
  // The PF takes every VF's buffer it can and keeps it (a VF's lock is
  // never granted), or lets go of them.
  void HoldBuffers(bool on);
  // A message of the PF's own (a link change, say): sent now, or as soon as
  // the VF lets go of the buffer.
  void Post(std::uint32_t vf, std::vector<std::uint32_t> words);
  // Answered reset requests: the VF may send anything.
  bool ClearToSend(std::uint32_t vf) const { return clear_to_send_.at(vf); }

  MailboxPfScript script;  // may change at any time
  std::uint64_t retry_us = 50;  // a buffer the VF holds is looked at again this much later

 private:
  void Heard(std::uint32_t vf, MailboxEvent event);
  bool Plays(std::uint32_t vf) const;
  void Answer(std::uint32_t vf);
  void Send(std::uint32_t vf, std::vector<std::uint32_t> words);
  void After(std::uint64_t us, Clock::Event event);

  Clock& clock_;
  Mailbox& mailbox_;
  std::vector<bool> clear_to_send_;
  std::map<std::uint64_t, Clock::EventId> events_;  // by a serial of ours, until they fire
  std::uint64_t serial_ = 0;
};

}  // namespace sim
