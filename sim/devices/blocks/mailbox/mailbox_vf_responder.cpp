#include "sim/devices/blocks/mailbox/mailbox_vf_responder.h"

#include <algorithm>
#include <utility>

namespace sim {

MailboxVfResponder::MailboxVfResponder(Clock& clock, Mailbox& mailbox, MailboxVfScript script)
    : script(std::move(script)), clock_(clock), mailbox_(mailbox) {
  mailbox_.ListenToPf([this](std::uint32_t vf, MailboxEvent event) {
    if (event == MailboxEvent::kPfMessage && Plays(vf)) After(this->script.answer_us, [this, vf] { Answer(vf); });
  });
}

MailboxVfResponder::~MailboxVfResponder() {
  mailbox_.ListenToPf(nullptr);
  for (const auto& [serial, id] : events_) clock_.Cancel(id);
}

bool MailboxVfResponder::Plays(std::uint32_t vf) const {
  return script.vfs.empty() || std::find(script.vfs.begin(), script.vfs.end(), vf) != script.vfs.end();
}

void MailboxVfResponder::After(std::uint64_t us, Clock::Event event) {
  const std::uint64_t serial = ++serial_;
  events_[serial] = clock_.At(clock_.Now() + us * kMicrosecond, [this, serial, event = std::move(event)] {
    events_.erase(serial);
    event();
  });
}

void MailboxVfResponder::Answer(std::uint32_t vf) {
  const std::uint32_t kind = mailbox_.Words(vf)[0] & mailbox::kKindMask;
  const auto row = std::find_if(script.answers.begin(), script.answers.end(),
                                [kind](const MailboxVfKindAnswer& a) { return !a.kind || *a.kind == kind; });
  const MailboxVfAnswer answer = row != script.answers.end() ? row->answer : MailboxVfAnswer::kAck;
  if (answer == MailboxVfAnswer::kSilent) return;
  taken_.push_back({.time = clock_.Now(), .vf = vf, .from_vf = false, .words = mailbox_.Words(vf)});
  mailbox_.VfAcknowledge(vf);
  if (answer == MailboxVfAnswer::kReply) Send(vf, row->reply);
}

void MailboxVfResponder::Send(std::uint32_t vf, std::vector<std::uint32_t> words) {
  if (mailbox_.VfSend(vf, words)) return;
  After(retry_us, [this, vf, words = std::move(words)]() mutable { Send(vf, std::move(words)); });
}

}  // namespace sim
