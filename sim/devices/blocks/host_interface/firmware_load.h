// The manageability firmware's side of a reload and of its flex memory.
// Software asks a firmware reset in the host interface control register
// (the request bit, then request and go together); some time later the
// reset has taken effect (a bit of a status register) and the firmware
// waits for a new image (valid, in the load mode, in its status register).
// Software then writes the image through the host interface RAM: a window
// base register selects which part of the image the RAM's first words show.
// Setting the command bit starts the image loaded (the command itself is
// the host interface agent's). The flex memory's busy bit in the
// manageability control register reads set while the firmware holds it.
// The model gives the registers and bits; the firmware's timing and faults
// are switches it keeps and may change at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

struct FirmwareLoadRegisters {
  std::uint32_t ram;         // the first dword register of the RAM window
  std::uint32_t window_words;  // dwords the window shows of the image
  std::uint32_t image_words;   // the largest image the firmware takes
  std::uint32_t control;       // host interface control
  std::uint32_t command;       // its bits: software's go (a new image starts)
  std::uint32_t reset_request;
  std::uint32_t reset_go;      // written together with the request: the reset starts
  std::uint32_t window_enabled;  // the firmware lets the RAM window be used for an image
  std::uint32_t window_base;   // the register selecting the image part
  std::uint32_t base_first;    // its value for the first part; each part adds `base_step`
  std::uint32_t base_step;
  std::uint32_t reset_status;  // the register whose bit shows the reset taken
  std::uint32_t reset_done;
  std::uint32_t status;        // the firmware's status register
  std::uint32_t valid;         // its bits: firmware valid, the mode field and the load mode's value in it
  std::uint32_t mode;
  std::uint32_t load_mode;
  std::uint32_t manageability;  // manageability control
  std::uint32_t flex_busy;
};

// What the firmware does on a reload and how its flex memory answers.
struct LoadingFirmware {
  bool ram_window = false;  // the window-enabled bit of host interface control
  // After a reset is asked, the reset bit and valid in the load mode come
  // this long later.
  std::uint64_t reload_us = 20000;
  bool reload_never_valid = false;  // the reset takes effect, the firmware never comes back valid
  // Each poll of the busy bit sees it set for this many reads before a read
  // sees it clear; or it stays set for ever.
  std::uint32_t flex_busy_reads = 0;
  bool flex_busy_forever = false;
};

class FirmwareLoadAgent {
 public:
  enum class State {
    kRunning,     // no reload asked, or the image loaded started
    kResetting,   // a reset asked, not yet taken effect
    kLoading,     // taken effect: valid in the load mode, the window takes the image
    kNeverValid,  // taken effect, the firmware never came back
  };

  // Hooks the registers in `file` (host interface control's writes after
  // any hook already there); the file and the switches must outlive this.
  FirmwareLoadAgent(Clock& clock, RegisterFile& file, const FirmwareLoadRegisters& registers,
                    const LoadingFirmware& firmware);
  ~FirmwareLoadAgent();  // a reset in progress is dropped
  FirmwareLoadAgent(const FirmwareLoadAgent&) = delete;
  FirmwareLoadAgent& operator=(const FirmwareLoadAgent&) = delete;

  State state() const { return state_; }
  // The image of the last load (kept after it started): the words up to the
  // last one written.
  std::span<const std::uint32_t> image() const { return {image_.data(), image_used_}; }
  std::uint32_t resets = 0;   // firmware resets asked (request and go together)
  std::uint32_t started = 0;  // images started
  std::uint32_t stray_words = 0;  // window words written while no image part was selected

 private:
  void ControlWritten(std::uint64_t written);
  void ResetTaken();
  void ShowPart();
  void WindowWritten(std::uint32_t word, std::uint32_t value);
  std::optional<std::uint32_t> Part() const;

  Clock& clock_;
  RegisterFile& file_;
  FirmwareLoadRegisters registers_;
  const LoadingFirmware& firmware_;
  State state_ = State::kRunning;
  bool reset_taken_ = false;  // since the last request
  std::uint64_t running_status_ = 0;  // the status before the reload, shown again once the image starts
  std::optional<Clock::EventId> event_;
  std::vector<std::uint32_t> image_;
  std::size_t image_used_ = 0;
  std::uint32_t busy_left_ = 0;
};

}  // namespace sim
