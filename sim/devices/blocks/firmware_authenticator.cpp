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
    if (settings_ == nullptr || settings_->triggers != 0) return;
    const std::uint64_t value = file.Value(offset);
    file.Set(offset, settings_->previous_update_failed ? value & ~std::uint64_t{layout_.done} : value | layout_.done);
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
  file_.Set(layout_.offset, 0);
}

// A trigger clears the verdict and starts the firmware's look at the data.
void FirmwareAuthenticator::Written(std::uint32_t value) {
  if (settings_ == nullptr || (value & layout_.trigger) == 0) return;
  ++settings_->triggers;
  file_.Set(layout_.offset, value & ~ReadOnlyBits(layout_));
  Cancel();
  if (!settings_->authenticate_ms) return;
  event_ = clock_.At(clock_.Now() + *settings_->authenticate_ms * kMillisecond, [this] {
    event_.reset();
    Verdict();
  });
}

void FirmwareAuthenticator::Verdict() {
  std::uint32_t value = static_cast<std::uint32_t>(file_.Value(layout_.offset));
  value = (value & ~layout_.trigger) | layout_.done;
  if (settings_->reject_image) value |= layout_.failed;
  file_.Set(layout_.offset, value);
  if (!settings_->reject_image && accepted_) accepted_(value);
}

}  // namespace sim
