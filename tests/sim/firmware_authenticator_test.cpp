// The firmware-update register's authenticator: a trigger's verdict after
// its time (done, done and failed, or never), what accepted data is handed
// to, the done bit before any trigger, verdict bits software cannot write,
// a second trigger that replaces the first, and a layout of other bits.
#include "sim/devices/blocks/firmware_authenticator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/machine.h"

namespace {

constexpr std::uint32_t kUpdateRegister = 0x08;
constexpr std::uint32_t kTrigger = 1u << 31;
constexpr std::uint32_t kFailed = 1u << 30;
constexpr std::uint32_t kAuthDone = 1u << 29;

// One update register on a small file; what accepted data was handed over.
struct AuthenticatorBench {
  explicit AuthenticatorBench(const sim::AuthenticatorLayout& layout = {.offset = kUpdateRegister})
      : file(machine.clock, 0x10,
             std::vector<sim::Register>{{.name = "UPD",
                                         .offset = kUpdateRegister,
                                         .width = 4,
                                         .read_only = sim::FirmwareAuthenticator::ReadOnlyBits(layout)}}),
        authenticator(std::make_unique<sim::FirmwareAuthenticator>(
            file, machine.clock, layout, &settings, [this](std::uint32_t value) { accepted.push_back(value); })) {}
  std::uint32_t Read() { return static_cast<std::uint32_t>(file.Read(kUpdateRegister, 4)); }
  void Write(std::uint32_t value) { file.Write(kUpdateRegister, value, 4); }
  void Wait(std::uint64_t ms) { machine.clock.AdvanceTo(machine.clock.Now() + ms * sim::kMillisecond); }

  sim::Machine machine;
  sim::RegisterFile file;
  sim::AuthenticatorSettings settings;
  std::vector<std::uint32_t> accepted;
  std::unique_ptr<sim::FirmwareAuthenticator> authenticator;
};

TEST(FirmwareAuthenticator, AnswersATriggerAfterItsTime) {
  const struct Case {
    const char* name;
    std::optional<std::uint64_t> authenticate_ms;
    bool reject;
    std::uint32_t verdict;  // bits 29-31 once the time has passed
    bool accepted;
  } kCases[] = {
      {"accepted", 50, false, kAuthDone, true},
      {"marked bad", 50, true, kAuthDone | kFailed, false},
      {"never answered", std::nullopt, false, kTrigger, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AuthenticatorBench b;
    b.settings.authenticate_ms = c.authenticate_ms;
    b.settings.reject_image = c.reject;
    b.Write(kTrigger | 0x1234);
    EXPECT_EQ(b.settings.triggers, 1u);
    EXPECT_EQ(b.Read(), kTrigger | 0x1234) << "the verdict cleared, the code kept";
    b.Wait(49);
    EXPECT_EQ(b.Read() & (kTrigger | kAuthDone | kFailed), kTrigger) << "not yet";
    b.Wait(1);
    EXPECT_EQ(b.Read(), c.verdict | 0x1234);
    if (c.accepted) {
      EXPECT_EQ(b.accepted, std::vector<std::uint32_t>{kAuthDone | 0x1234});
    } else {
      EXPECT_TRUE(b.accepted.empty());
    }
  }
}

// Before any trigger the done bit tells how the last update went; the
// verdict bits are the device's whatever software writes.
TEST(FirmwareAuthenticator, DoneBitBeforeATriggerAndVerdictBitsSoftwareCannotWrite) {
  AuthenticatorBench b;
  EXPECT_EQ(b.Read() & kAuthDone, kAuthDone);
  b.settings.previous_update_failed = true;
  EXPECT_EQ(b.Read() & kAuthDone, 0u);
  b.Write(kFailed | kAuthDone | 0x5);
  EXPECT_EQ(b.Read(), 0x5u) << "software's bits kept, the verdict not";

  b.settings.authenticate_ms = 1;
  b.settings.reject_image = true;
  b.Write(kTrigger | 0x5);
  b.Wait(1);
  b.Write(0x7);
  EXPECT_EQ(b.Read(), kAuthDone | kFailed | 0x7) << "a write without the trigger keeps the verdict";
}

// A second trigger replaces the first: one verdict, the second's time after
// it; a verdict under way when the authenticator goes never lands.
TEST(FirmwareAuthenticator, ASecondTriggerReplacesTheFirstAndAVerdictUnderWayGoesWithIt) {
  AuthenticatorBench b;
  b.settings.authenticate_ms = 10;
  b.Write(kTrigger | 1);
  b.Wait(5);
  b.Write(kTrigger | 2);
  b.Wait(5);
  EXPECT_EQ(b.Read() & kAuthDone, 0u) << "the first trigger's verdict is gone";
  b.Wait(5);
  EXPECT_EQ(b.accepted, std::vector<std::uint32_t>{kAuthDone | 2});
  EXPECT_EQ(b.settings.triggers, 2u);

  b.Write(kTrigger | 3);
  b.authenticator.reset();
  b.Wait(10);
  EXPECT_EQ(b.accepted.size(), 1u);

  // Other settings start from reset; none leave a plain register.
  AuthenticatorBench other;
  other.settings.authenticate_ms = 10;
  other.Write(kTrigger | 4);
  sim::AuthenticatorSettings next;
  other.authenticator->Use(&next);
  other.Wait(10);
  EXPECT_TRUE(other.accepted.empty());
  EXPECT_EQ(other.Read(), kAuthDone) << "the new settings' last update succeeded";
  other.authenticator->Use(nullptr);
  other.Write(kTrigger | 6);
  other.Wait(2000);
  EXPECT_EQ(other.Read(), kTrigger | 6u);
  EXPECT_EQ(next.triggers, 0u);
}

// The layout places the bits: a trigger in bit 0, done in bit 1, failed in bit 2.
TEST(FirmwareAuthenticator, ItsBitsAreTheLayouts) {
  AuthenticatorBench b({.offset = kUpdateRegister, .trigger = 1u << 0, .failed = 1u << 2, .done = 1u << 1});
  b.settings.authenticate_ms = 1;
  b.settings.reject_image = true;
  EXPECT_EQ(b.Read(), 1u << 1);
  b.Write(kTrigger);
  EXPECT_EQ(b.settings.triggers, 0u) << "bit 31 is no trigger here";
  b.Write(1u << 0 | 0x100);
  b.Wait(1);
  EXPECT_EQ(b.Read(), 1u << 1 | 1u << 2 | 0x100u);
}

}  // namespace
