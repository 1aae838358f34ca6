#include "sim/devices/lan10g/lan10g_bypass_controller.h"

#include <memory>

#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

namespace {
constexpr int kCommandBits = 32;
constexpr int kPageBits = 2;
}  // namespace

// The data line to the controller is wired as its select: every change of
// it comes as one, and only those made while the clock is high (start and
// stop) mean anything. Out of reset both lines are low.
Lan10gBypassController::Lan10gBypassController() : PinTarget(true, Levels{.select = false, .clock = false}) {
  eeprom[1] = kLogStart;
}

void Lan10gBypassController::SetLog(const std::vector<std::uint32_t>& entries) {
  std::size_t at = eeprom[1];
  for (std::size_t n = 0; n < entries.size() && n < kLogEntries; ++n) {
    for (std::size_t i = 0; i < kLogEntryBytes; ++i, ++at) {
      if (at < kEepromBytes) eeprom[at] = i < 4 ? static_cast<std::uint8_t>(entries[n] >> 8 * i) : 0;
    }
  }
}

std::uint32_t Lan10gBypassController::Reply(std::uint32_t command) const {
  const std::uint32_t page = command >> 30;
  std::uint32_t contents = 0;
  if (page == 0) contents = page0;
  if (page == 1) contents = page1;
  if (page == 2) contents = eeprom[eeprom_address] | std::uint32_t{log_count} << kBypassLogCountShift;
  return (command & kBypassPage) | (contents & kBypassContents);
}

void Lan10gBypassController::Take(std::uint32_t command) {
  commands.push_back(command);
  if ((command & kBypassWrite) == 0) return;
  const std::uint32_t page = command >> 30;
  if (page == 0 && page0_takes) page0 = (command & kBypassContents & ~kBypassStatus) | (page0 & kBypassStatus);
  if (page == 1) page1 = command & kBypassContents;
  if (page == 2) {
    const auto address = static_cast<std::uint8_t>(command >> 8);
    if ((command & kBypassEepromData) != 0) {
      eeprom[address] = static_cast<std::uint8_t>(command);
    } else {
      eeprom_address = address;
    }
  }
}

void Lan10gBypassController::Select(bool high) {
  if (!clock_) return;  // a data bit set up while the clock is low
  if (!high) {
    // Start: a new command; the line back low until the first bit goes out.
    active_ = true;
    bits_ = 0;
    command_ = 0;
    reply_ = 0;
    out_ = false;
    return;
  }
  // Stop: a whole command is taken; a short or long one is dropped.
  if (active_ && bits_ == kCommandBits) Take(command_);
  active_ = false;
  out_ = false;
}

void Lan10gBypassController::ClockRise(bool data_in) {
  clock_ = true;
  // The stop's rise, after the last bit, adds none.
  if (!active_ || bits_ == kCommandBits) return;
  command_ = command_ << 1 | (data_in ? 1u : 0u);
  ++bits_;
  // The page is known: the reply is what it holds now.
  if (bits_ == kPageBits) reply_ = Reply(command_ << (kCommandBits - kPageBits));
}

void Lan10gBypassController::ClockFall() {
  clock_ = false;
  if (!active_ || bits_ == 0) return;
  out_ = (reply_ >> (kCommandBits - bits_) & 1) != 0;
}

// The controller on the pins, which take the lines' writes first; the
// pins' own behaviour (laser, rate select, the shared I2C bus's claim)
// follows.
Lan10gBypassController* Lan10g::UseBypass() {
  Lan10gBypassPins pins{};
  if (personality == Lan10gPersonality::kVelnik) pins = kVelnikBypassPins;
  if (personality == Lan10gPersonality::kTessal) pins = kTessalBypassPins;
  if (pins.clock == 0) return nullptr;
  state_->bypass_lines.reset();
  state_->bypass = std::make_unique<Lan10gBypassController>();
  state_->bypass->commands.logging = registers.log.logging;
  // The MAC reaches the controller only while it drives the clock.
  state_->bypass_lines.emplace(registers, *state_->bypass,
                               RegisterLineBits{.control_register = kPins,
                                                .clock = pins.clock,
                                                .select = pins.to_controller,
                                                .data_register = kPins,
                                                .to_part = pins.to_controller,
                                                .from_part = pins.from_controller,
                                                .gate = pins.clock << 8});
  registers.AlsoOnWrite(kPins, [this](RegisterFile&, std::uint32_t, std::uint64_t) { PinsWritten(); });
  registers.AlsoOnRead(kPins, [this](RegisterFile&, std::uint32_t) { PinsRead(); });
  return state_->bypass.get();
}

Lan10gBypassController* Lan10g::bypass() { return state_->bypass.get(); }

}  // namespace sim
