// A controller's firmware-update register, behind which the firmware
// authenticates new data software has put in the flash: software writes
// the register with its trigger bit; some time later the trigger clears and
// the done bit sets, with the failed bit for data the firmware marks bad,
// or the trigger stays for ever. Until the first trigger the done bit tells
// how the last update (before the machine started) went. The register
// file holds the register's state (its row makes the verdict bits
// read-only, ReadOnlyBits), so what a reset does to it is the model's.
// Families differ in the register's place and bits, and in what accepted
// data does, which the model gives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

struct AuthenticatorLayout {
  std::uint32_t offset;
  std::uint32_t trigger = 1u << 31;
  std::uint32_t failed = 1u << 30;
  std::uint32_t done = 1u << 29;
};

// What the firmware does with a trigger, and what it saw.
struct AuthenticatorSettings {
  // The verdict this long after a trigger; none: never.
  std::optional<std::uint64_t> authenticate_ms = 1000;
  bool reject_image = false;            // the verdict has the failed bit
  bool previous_update_failed = false;  // the done bit reads clear until a trigger
  std::uint32_t triggers = 0;           // observation: updates software started
};

class FirmwareAuthenticator {
 public:
  // Called with the register's value (trigger clear, done set) when the
  // firmware accepts the data.
  using Accepted = std::function<void(std::uint32_t value)>;

  // Hooks the register of `file`, which then answers for `settings` (null:
  // a plain register until Use). All must outlive this.
  FirmwareAuthenticator(RegisterFile& file, Clock& clock, const AuthenticatorLayout& layout,
                        AuthenticatorSettings* settings, Accepted accepted);
  ~FirmwareAuthenticator();
  FirmwareAuthenticator(const FirmwareAuthenticator&) = delete;
  FirmwareAuthenticator& operator=(const FirmwareAuthenticator&) = delete;

  // Other settings (null: none), a verdict under way dropped, the register
  // cleared.
  void Use(AuthenticatorSettings* settings);
  // A verdict under way is dropped.
  void Cancel();
  // The bits software cannot write: the verdict's.
  static constexpr std::uint32_t ReadOnlyBits(const AuthenticatorLayout& layout) {
    return layout.done | layout.failed;
  }

 private:
  void Written(std::uint32_t written);
  void Verdict();

  RegisterFile& file_;
  Clock& clock_;
  AuthenticatorLayout layout_;
  AuthenticatorSettings* settings_;
  Accepted accepted_;
  std::optional<Clock::EventId> event_;
};

}  // namespace sim
