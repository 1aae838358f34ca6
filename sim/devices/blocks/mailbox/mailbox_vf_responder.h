// Scripted VF software on the far side of a mailbox, for tests of the PF's
// software: it takes each message the PF sends one of its VFs and, by the
// message's kind (word 0 bits 0-15), acknowledges it, acknowledges it and
// answers with words the script gives, or says nothing; it can keep a VF's
// buffer so the PF's lock is never granted, send messages of its own and
// reset a VF.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/mailbox/mailbox.h"

namespace sim {

enum class MailboxVfAnswer : std::uint8_t { kAck, kReply, kSilent };

// How a VF answers a kind of message (none: every kind); `reply` is sent
// after the acknowledgement with kReply.
struct MailboxVfKindAnswer {
  std::optional<std::uint16_t> kind;
  MailboxVfAnswer answer = MailboxVfAnswer::kAck;
  std::vector<std::uint32_t> reply{};
};

struct MailboxVfScript {
  std::vector<std::uint32_t> vfs{};  // the VFs it plays (others are left alone); empty: every VF
  std::uint64_t answer_us = 100;     // after the PF's message
  // The first row that matches a message says how it is answered; none
  // matches: it is acknowledged.
  std::vector<MailboxVfKindAnswer> answers{};
};

class MailboxVfResponder {
 public:
  // Listens to what the PF does on `mailbox`; the clock and the mailbox
  // must outlive this.
  MailboxVfResponder(Clock& clock, Mailbox& mailbox, MailboxVfScript script = {});
  ~MailboxVfResponder();  // answers still to come are dropped
  MailboxVfResponder(const MailboxVfResponder&) = delete;
  MailboxVfResponder& operator=(const MailboxVfResponder&) = delete;

  // A message of VF `vf`'s own: sent now, or as soon as the PF lets go of
  // the buffer.
  void Send(std::uint32_t vf, std::vector<std::uint32_t> words);
  // VF `vf` takes its buffer (when the PF does not hold it) and keeps it,
  // or lets go; true while it holds it.
  bool Hold(std::uint32_t vf, bool on) { return mailbox_.VfHold(vf, on); }
  // VF `vf`'s function-level reset: the PF's reset event shows it.
  void Reset(std::uint32_t vf) { mailbox_.ResetVf(vf); }
  // The messages the PF sent that it took (acknowledged), in order.
  const std::vector<MailboxMessage>& taken() const { return taken_; }

  MailboxVfScript script;  // may change at any time
  std::uint64_t retry_us = 50;  // a buffer the PF holds is looked at again this much later

 private:
  bool Plays(std::uint32_t vf) const;
  void Answer(std::uint32_t vf);
  void After(std::uint64_t us, Clock::Event event);

  Clock& clock_;
  Mailbox& mailbox_;
  std::vector<MailboxMessage> taken_;
  std::map<std::uint64_t, Clock::EventId> events_;  // by a serial of ours, until they fire
  std::uint64_t serial_ = 0;
};

}  // namespace sim
