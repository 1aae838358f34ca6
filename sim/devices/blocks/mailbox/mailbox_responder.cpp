#include "sim/devices/blocks/mailbox/mailbox_responder.h"

#include <algorithm>
#include <utility>

namespace sim {

using namespace mailbox;

MailboxResponder::MailboxResponder(Clock& clock, Mailbox& mailbox, MailboxPfScript script)
    : script(std::move(script)), clock_(clock), mailbox_(mailbox), clear_to_send_(mailbox.vfs(), false) {
  mailbox_.Listen([this](std::uint32_t vf, MailboxEvent event) { Heard(vf, event); });
}

MailboxResponder::~MailboxResponder() {
  mailbox_.Listen(nullptr);
  for (const auto& [serial, id] : events_) clock_.Cancel(id);
}

void MailboxResponder::After(std::uint64_t us, Clock::Event event) {
  const std::uint64_t serial = ++serial_;
  events_[serial] = clock_.At(clock_.Now() + us * kMicrosecond, [this, serial, event = std::move(event)] {
    events_.erase(serial);
    event();
  });
}

bool MailboxResponder::Plays(std::uint32_t vf) const {
  return script.vfs.empty() || std::find(script.vfs.begin(), script.vfs.end(), vf) != script.vfs.end();
}

void MailboxResponder::Heard(std::uint32_t vf, MailboxEvent event) {
  if (!Plays(vf)) return;
  if (event == MailboxEvent::kReset) {
    clear_to_send_[vf] = false;
    if (!script.silent && script.reset_done_us) After(*script.reset_done_us, [this, vf] { mailbox_.PfResetDone(vf); });
  } else if (event == MailboxEvent::kMessage && !script.silent) {
    After(script.answer_us, [this, vf] { Answer(vf); });
  }
}

void MailboxResponder::Answer(std::uint32_t vf) {
  if (script.silent) return;
  const std::uint32_t kind = mailbox_.Words(vf)[0] & kKindMask;
  const auto named = std::find_if(script.answers.begin(), script.answers.end(),
                                  [kind](const MailboxKindAnswer& a) { return a.kind == kind; });
  MailboxAnswer answer = named != script.answers.end() ? named->answer : MailboxAnswer::kAck;
  if (answer == MailboxAnswer::kSilent) return;
  mailbox_.PfAcknowledge(vf);
  if (answer == MailboxAnswer::kTake) return;
  if (named != script.answers.end() && !named->reply.empty()) {
    Send(vf, named->reply);
    return;
  }
  if (kind != kResetRequest && script.refuse_before_reset && !clear_to_send_[vf]) answer = MailboxAnswer::kRefuse;
  std::vector<std::uint32_t> reply{kind | (answer == MailboxAnswer::kAck ? kAcknowledged : kRefused)};
  if (kind == kResetRequest) {
    // The reply to a reset is the one without clear to send; it carries the address.
    const auto own = script.addresses.find(vf);
    const auto& a = own != script.addresses.end() ? own->second : script.address;
    if (answer == MailboxAnswer::kAck || script.hash_type) {
      reply.push_back(a[0] | a[1] << 8 | a[2] << 16 | static_cast<std::uint32_t>(a[3]) << 24);
      reply.push_back(a[4] | a[5] << 8);
    }
    if (script.hash_type) reply.push_back(*script.hash_type);
    clear_to_send_[vf] = answer == MailboxAnswer::kAck;
  } else if (clear_to_send_[vf]) {
    reply[0] |= kClearToSend;
  }
  Send(vf, std::move(reply));
}

void MailboxResponder::Send(std::uint32_t vf, std::vector<std::uint32_t> words) {
  if (mailbox_.PfSend(vf, words)) return;
  After(retry_us, [this, vf, words = std::move(words)]() mutable { Send(vf, std::move(words)); });
}

void MailboxResponder::Post(std::uint32_t vf, std::vector<std::uint32_t> words) { Send(vf, std::move(words)); }

void MailboxResponder::ResetPf(std::optional<std::uint64_t> for_us) {
  std::fill(clear_to_send_.begin(), clear_to_send_.end(), false);
  mailbox_.PfResetting(true);
  if (for_us) After(*for_us, [this] { mailbox_.PfResetting(false); });
}

void MailboxResponder::HoldBuffers(bool on) {
  for (std::uint32_t vf = 0; vf < mailbox_.vfs(); ++vf) {
    if (Plays(vf)) (void)mailbox_.PfHold(vf, on);  // a buffer its VF holds stays the VF's
  }
}

}  // namespace sim
