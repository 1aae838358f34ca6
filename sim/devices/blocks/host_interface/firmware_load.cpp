#include "sim/devices/blocks/host_interface/firmware_load.h"

#include <algorithm>

namespace sim {

FirmwareLoadAgent::FirmwareLoadAgent(Clock& clock, RegisterFile& file, const FirmwareLoadRegisters& registers,
                                     const LoadingFirmware& firmware)
    : clock_(clock), file_(file), registers_(registers), firmware_(firmware) {
  file.AlsoOnWrite(registers.control,
                   [this](RegisterFile&, std::uint32_t, std::uint64_t written) { ControlWritten(written); });
  file.OnRead(registers.control, [this](RegisterFile& f, std::uint32_t offset) {
    if (firmware_.ram_window) {
      f.SetBits(offset, registers_.window_enabled);
    } else {
      f.ClearBits(offset, registers_.window_enabled);
    }
  });
  // The firmware's state outlives the MAC's resets: the bits are shown at
  // each read rather than kept in the registers.
  file.OnRead(registers.reset_status, [this](RegisterFile& f, std::uint32_t offset) {
    if (resets == 0) return;
    if (reset_taken_) {
      f.SetBits(offset, registers_.reset_done);
    } else {
      f.ClearBits(offset, registers_.reset_done);
    }
  });
  file.OnRead(registers.status, [this](RegisterFile& f, std::uint32_t offset) {
    if (state_ == State::kRunning) return;
    std::uint64_t value = f.Value(offset) & ~std::uint64_t{registers_.valid | registers_.mode};
    if (state_ == State::kLoading) value |= registers_.valid | registers_.load_mode;
    f.Set(offset, value);
  });
  file.OnRead(registers.manageability, [this](RegisterFile& f, std::uint32_t offset) {
    bool busy = firmware_.flex_busy_forever;
    if (!busy && busy_left_ < firmware_.flex_busy_reads) {
      ++busy_left_;
      busy = true;
    } else if (!busy) {
      busy_left_ = 0;  // the next poll sees it busy again
    }
    if (busy) {
      f.SetBits(offset, registers_.flex_busy);
    } else {
      f.ClearBits(offset, registers_.flex_busy);
    }
  });
  file.OnWrite(registers.window_base, [this](RegisterFile&, std::uint32_t, std::uint64_t) { ShowPart(); });
  for (std::uint32_t word = 0; word < registers.window_words; ++word) {
    file.OnWrite(registers.ram + 4 * word, [this, word](RegisterFile& f, std::uint32_t offset, std::uint64_t) {
      WindowWritten(word, static_cast<std::uint32_t>(f.Value(offset)));
    });
  }
}

FirmwareLoadAgent::~FirmwareLoadAgent() {
  if (event_) clock_.Cancel(*event_);
}

void FirmwareLoadAgent::ControlWritten(std::uint64_t written) {
  const std::uint32_t asked = registers_.reset_request | registers_.reset_go;
  if ((written & asked) == asked) {
    // A new reload: whatever was loaded before is gone.
    ++resets;
    if (state_ == State::kRunning) running_status_ = file_.Value(registers_.status);
    state_ = State::kResetting;
    reset_taken_ = false;
    image_.assign(registers_.image_words, 0);
    image_used_ = 0;
    if (event_) clock_.Cancel(*event_);
    event_ = clock_.At(clock_.Now() + firmware_.reload_us * kMicrosecond, [this] {
      event_.reset();
      ResetTaken();
    });
    return;
  }
  if ((written & registers_.command) != 0 && state_ == State::kLoading) {
    state_ = State::kRunning;
    file_.Set(registers_.status, running_status_);
    ++started;
  }
}

void FirmwareLoadAgent::ResetTaken() {
  reset_taken_ = true;
  file_.ClearBits(registers_.control, registers_.reset_request | registers_.reset_go);
  state_ = firmware_.reload_never_valid ? State::kNeverValid : State::kLoading;
  ShowPart();
}

std::optional<std::uint32_t> FirmwareLoadAgent::Part() const {
  const auto base = static_cast<std::uint32_t>(file_.Value(registers_.window_base));
  if (base < registers_.base_first || (base - registers_.base_first) % registers_.base_step != 0) return std::nullopt;
  const std::uint32_t part = (base - registers_.base_first) / registers_.base_step;
  if (std::uint64_t{part} * registers_.window_words >= registers_.image_words) return std::nullopt;
  return part;
}

// The window shows the part selected.
void FirmwareLoadAgent::ShowPart() {
  if (state_ != State::kLoading) return;
  const std::optional<std::uint32_t> part = Part();
  if (!part) return;
  for (std::uint32_t word = 0; word < registers_.window_words; ++word) {
    file_.Set(registers_.ram + 4 * word, image_[*part * registers_.window_words + word]);
  }
}

void FirmwareLoadAgent::WindowWritten(std::uint32_t word, std::uint32_t value) {
  if (state_ != State::kLoading) return;  // the RAM is the host interface's
  const std::optional<std::uint32_t> part = Part();
  if (!part) {
    ++stray_words;
    return;
  }
  const std::size_t at = std::size_t{*part} * registers_.window_words + word;
  image_[at] = value;
  image_used_ = std::max(image_used_, at + 1);
}

}  // namespace sim
