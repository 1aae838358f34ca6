#include "sim/devices/blocks/firmware_authenticator.h"

#include <utility>

namespace sim {

FirmwareAuthenticator::FirmwareAuthenticator(RegisterFile& file, Clock& clock, const AuthenticatorLayout& layout,
                                             AuthenticatorSettings* settings, Accepted accepted)
    : file_(file), clock_(clock), layout_(layout), settings_(settings), accepted_(std::move(accepted)) {
  file_.OnWrite(layout_.offset, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    Written(static_cast<std::uint32_t>(file.Value(offset)));
  });
  file_.OnRead(layout_.offset, [this](RegisterFile& file, std::uint32_t offset) {
    if (settings_ == nullptr) return;
    std::uint32_t shown = value_;
    if (settings_->triggers == 0) shown = settings_->previous_update_failed ? shown & ~layout_.done : shown | layout_.done;
    file.Set(offset, shown);
  });
}

FirmwareAuthenticator::~FirmwareAuthenticator() { Cancel(); }

void FirmwareAuthenticator::Cancel() {
  if (event_) clock_.Cancel(*event_);
  event_.reset();
}

void FirmwareAuthenticator::Use(AuthenticatorSettings* settings) {
  Cancel();
  settings_ = settings;
  value_ = 0;
  file_.Set(layout_.offset, 0);
}

// Software's bits are kept, the verdict's are the device's; a trigger
// clears the verdict and starts the firmware's look at the data.
void FirmwareAuthenticator::Written(std::uint32_t written) {
  if (settings_ == nullptr) return;
  const std::uint32_t verdict = layout_.done | layout_.failed;
  if ((written & layout_.trigger) == 0) {
    value_ = (written & ~verdict) | (value_ & verdict);
    file_.Set(layout_.offset, value_);
    return;
  }
  ++settings_->triggers;
  value_ = written & ~verdict;
  file_.Set(layout_.offset, value_);
  Cancel();
  if (!settings_->authenticate_ms) return;
  event_ = clock_.At(clock_.Now() + *settings_->authenticate_ms * kMillisecond, [this] {
    event_.reset();
    Verdict();
  });
}

void FirmwareAuthenticator::Verdict() {
  value_ = (value_ & ~layout_.trigger) | layout_.done;
  if (settings_->reject_image) value_ |= layout_.failed;
  file_.Set(layout_.offset, value_);
  if (!settings_->reject_image && accepted_) accepted_(value_);
}

}  // namespace sim
