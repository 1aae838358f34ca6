// The mailbox's state lives here, not in the register files: each attached
// file's rows are filled before a read and taken in after a write, so the
// PF's file and a VF's own file always show the same words and bits.
#include "sim/devices/blocks/mailbox/mailbox.h"

#include <algorithm>
#include <string>

#include "sim/core/fault.h"

namespace sim {

using namespace mailbox;

Mailbox::Mailbox(Clock& clock, std::uint32_t vfs) : clock_(clock) {
  if (vfs == 0 || vfs > kMailboxMaxVfs) MachineFault("mailbox: " + std::to_string(vfs) + " virtual functions");
  vfs_.resize(vfs);
}

Mailbox::Vf& Mailbox::At(std::uint32_t vf) {
  if (vf >= vfs_.size()) MachineFault("mailbox: no virtual function " + std::to_string(vf));
  return vfs_[vf];
}

const Mailbox::Vf& Mailbox::At(std::uint32_t vf) const { return const_cast<Mailbox*>(this)->At(vf); }

void Mailbox::HookWords(RegisterFile& file, std::uint32_t base, std::uint32_t vf, bool pf) {
  for (std::uint32_t i = 0; i < kMailboxWords; ++i) {
    file.OnRead(base + 4 * i, [this, vf, i](RegisterFile& f, std::uint32_t offset) { f.Set(offset, At(vf).words[i]); });
    file.OnWrite(base + 4 * i, [this, vf, i, pf](RegisterFile& f, std::uint32_t offset, std::uint64_t) {
      Vf& v = At(vf);
      v.words[i] = static_cast<std::uint32_t>(f.Value(offset));
      if (!(pf ? v.pf_owns : v.vf_owns)) ++counters_.unowned_writes;
    });
  }
}

void Mailbox::DetachVf(RegisterFile& file, const MailboxVfRegisters& r) {
  file.OnRead(r.control, nullptr);
  file.OnWrite(r.control, nullptr);
  for (std::uint32_t i = 0; i < kMailboxWords; ++i) {
    file.OnRead(r.memory + 4 * i, nullptr);
    file.OnWrite(r.memory + 4 * i, nullptr);
  }
}

void Mailbox::AttachPf(RegisterFile& file, const MailboxPfRegisters& r) {
  for (std::uint32_t n = 0; n < vfs(); ++n) {
    const std::uint32_t control = r.control + 4 * n;
    file.OnRead(control, [this, n](RegisterFile& f, std::uint32_t offset) { f.Set(offset, PfControl(n)); });
    file.OnWrite(control, [this, n](RegisterFile& f, std::uint32_t offset, std::uint64_t written) {
      Vf& v = At(n);
      Own(v, true, (written & kPfOwns) != 0);
      if ((written & kPfSend) != 0) {
        v.pending |= kPfSent;
        ++counters_.pf_messages;
        Log(n, false);
      }
      if ((written & kPfAck) != 0) {
        v.pending |= kPfAcked;
        ++counters_.pf_acks;
      }
      f.Set(offset, PfControl(n));
      if ((written & kPfSend) != 0) TellVf(n, MailboxEvent::kPfMessage);
      if ((written & kPfAck) != 0) TellVf(n, MailboxEvent::kPfAcknowledge);
    });
    HookWords(file, r.memory + r.memory_stride * n, n, true);
  }
  for (std::uint32_t k = 0; k < (vfs() + 15) / 16; ++k) {
    file.OnRead(r.interrupt_cause + 4 * k,
                [this, k](RegisterFile& f, std::uint32_t offset) { f.Set(offset, InterruptCause(k)); });
    file.OnWrite(r.interrupt_cause + 4 * k, [this, k](RegisterFile& f, std::uint32_t offset, std::uint64_t written) {
      for (std::uint32_t bit = 0; bit < 16 && 16 * k + bit < vfs(); ++bit) {
        Vf& v = vfs_[16 * k + bit];
        if ((written >> bit & 1) != 0) v.sent = false;
        if ((written >> (16 + bit) & 1) != 0) v.acked = false;
      }
      f.Set(offset, InterruptCause(k));
    });
  }
  for (std::uint32_t k = 0; k < (vfs() + 31) / 32; ++k) {
    const auto show = [this, k](RegisterFile& f, std::uint32_t offset) { f.Set(offset, ResetEvents(k)); };
    file.OnRead(r.reset_event + 4 * k, show);
    if (r.reset_event_reads) {
      file.OnRead((*r.reset_event_reads)[k], show);
      // Writes there clear nothing.
      file.OnWrite((*r.reset_event_reads)[k],
                   [this, k](RegisterFile& f, std::uint32_t offset, std::uint64_t) { f.Set(offset, ResetEvents(k)); });
    }
    file.OnWrite(r.reset_event + 4 * k, [this, k](RegisterFile& f, std::uint32_t offset, std::uint64_t written) {
      for (std::uint32_t bit = 0; bit < 32 && 32 * k + bit < vfs(); ++bit) {
        if ((written >> bit & 1) != 0) vfs_[32 * k + bit].reset = false;
      }
      f.Set(offset, ResetEvents(k));
    });
  }
}

void Mailbox::AttachVf(std::uint32_t vf, RegisterFile& file, const MailboxVfRegisters& r) {
  AttachVfControl(vf, file, r.control);
  HookWords(file, r.memory, vf, false);
}

void Mailbox::AttachVfControl(std::uint32_t vf, RegisterFile& file, std::uint32_t control) {
  At(vf);
  // A read shows the pending bits once: they are the VF's from then on.
  file.OnRead(control, [this, vf](RegisterFile& f, std::uint32_t offset) {
    f.Set(offset, VfControl(vf));
    At(vf).pending = 0;
  });
  file.OnWrite(control, [this, vf](RegisterFile& f, std::uint32_t offset, std::uint64_t written) {
    Vf& v = At(vf);
    Own(v, false, (written & kVfOwns) != 0);
    if ((written & kVfSend) != 0) {
      v.sent = true;
      ++counters_.vf_messages;
      Log(vf, true);
    }
    if ((written & kVfAck) != 0) {
      v.acked = true;
      ++counters_.vf_acks;
    }
    f.Set(offset, VfControl(vf));
    if ((written & kVfSend) != 0) Tell(vf, MailboxEvent::kMessage);
    if ((written & kVfAck) != 0) Tell(vf, MailboxEvent::kAcknowledge);
  });
}

bool Mailbox::Take(Vf& v, bool pf) {
  if (pf ? v.vf_owns : v.pf_owns) {
    ++counters_.lock_refusals;
    return false;
  }
  return true;
}

void Mailbox::Own(Vf& v, bool pf, bool wanted) {
  bool& owns = pf ? v.pf_owns : v.vf_owns;
  if (!wanted) {
    owns = false;
  } else if (!owns) {
    owns = Take(v, pf);
  }
}

void Mailbox::Log(std::uint32_t vf, bool from_vf) {
  log_.push_back({.time = clock_.Now(), .vf = vf, .from_vf = from_vf, .words = At(vf).words});
}

void Mailbox::Tell(std::uint32_t vf, MailboxEvent event) {
  if (listener_) listener_(vf, event);
}

void Mailbox::TellVf(std::uint32_t vf, MailboxEvent event) {
  if (pf_listener_) pf_listener_(vf, event);
}

void Mailbox::Reset() {
  std::fill(vfs_.begin(), vfs_.end(), Vf{});
  pf_resetting_ = false;
}

void Mailbox::ResetVf(std::uint32_t vf) {
  Vf& v = At(vf);
  v.vf_owns = false;
  v.pending = 0;
  v.sent = false;
  v.acked = false;
  v.reset = true;
  ++counters_.vf_resets;
  Tell(vf, MailboxEvent::kReset);
}

bool Mailbox::PfSend(std::uint32_t vf, std::span<const std::uint32_t> words) {
  Vf& v = At(vf);
  if (!Take(v, true)) return false;
  SetWords(vf, words);
  v.pending |= kPfSent;
  ++counters_.pf_messages;
  Log(vf, false);
  TellVf(vf, MailboxEvent::kPfMessage);
  return true;
}

void Mailbox::PfAcknowledge(std::uint32_t vf) {
  Vf& v = At(vf);
  v.sent = false;
  v.pending |= kPfAcked;
  ++counters_.pf_acks;
  TellVf(vf, MailboxEvent::kPfAcknowledge);
}

bool Mailbox::PfHold(std::uint32_t vf, bool on) {
  Vf& v = At(vf);
  Own(v, true, on);
  return v.pf_owns;
}

bool Mailbox::VfSend(std::uint32_t vf, std::span<const std::uint32_t> words) {
  Vf& v = At(vf);
  if (!Take(v, false)) return false;
  SetWords(vf, words);
  v.sent = true;
  ++counters_.vf_messages;
  Log(vf, true);
  Tell(vf, MailboxEvent::kMessage);
  return true;
}

void Mailbox::VfAcknowledge(std::uint32_t vf) {
  Vf& v = At(vf);
  v.pending &= ~kPfSent;
  v.acked = true;
  ++counters_.vf_acks;
  Tell(vf, MailboxEvent::kAcknowledge);
}

bool Mailbox::VfHold(std::uint32_t vf, bool on) {
  Vf& v = At(vf);
  Own(v, false, on);
  return v.vf_owns;
}

void Mailbox::PfResetting(bool on) {
  if (pf_resetting_ && !on) {
    for (Vf& v : vfs_) v.pending |= kPfResetDone;
  }
  pf_resetting_ = on;
}

void Mailbox::PfResetDone(std::uint32_t vf) { At(vf).pending |= kPfResetDone; }

void Mailbox::SetWords(std::uint32_t vf, std::span<const std::uint32_t> words) {
  Vf& v = At(vf);
  std::copy_n(words.begin(), std::min<std::size_t>(words.size(), kMailboxWords), v.words.begin());
}

std::uint32_t Mailbox::VfControl(std::uint32_t vf) const {
  const Vf& v = At(vf);
  return (v.vf_owns ? kVfOwns : 0) | (v.pf_owns ? kVfSeesPfOwns : 0) | v.pending | (pf_resetting_ ? kPfResetting : 0);
}

std::uint32_t Mailbox::PfControl(std::uint32_t vf) const {
  const Vf& v = At(vf);
  return (v.pf_owns ? kPfOwns : 0) | (v.vf_owns ? kPfSeesVfOwns : 0);
}

std::uint32_t Mailbox::InterruptCause(std::uint32_t index) const {
  std::uint32_t value = 0;
  for (std::uint32_t bit = 0; bit < 16 && 16 * index + bit < vfs(); ++bit) {
    const Vf& v = vfs_[16 * index + bit];
    if (v.sent) value |= 1u << bit;
    if (v.acked) value |= 1u << (16 + bit);
  }
  return value;
}

std::uint32_t Mailbox::ResetEvents(std::uint32_t index) const {
  std::uint32_t value = 0;
  for (std::uint32_t bit = 0; bit < 32 && 32 * index + bit < vfs(); ++bit) {
    if (vfs_[32 * index + bit].reset) value |= 1u << bit;
  }
  return value;
}

}  // namespace sim
