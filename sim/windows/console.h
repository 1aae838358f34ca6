// The console: the standard streams, their colours and geometry, key presses
// and control events, and what was printed, kept for tests.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/console.h"
#include "os/types.h"

namespace sim {

struct ConsoleRun {
  std::string text;
  os::WORD attributes;
};

struct Console {
  // Program mode: the real standard streams stand in for the console. When
  // standard output is not a terminal, the description's geometry, faults,
  // keys and input apply to them.
  bool terminal = false;
  bool scripted_keys = false;   // program mode: key presses come from `keys`
  bool scripted_input = false;  // program mode: standard input comes from `input`

  bool is_character_device = true;  // standard output is a console
  bool screen_info_fails = false;
  std::int16_t window_top = 0;
  std::int16_t window_bottom = 24;  // 25 visible rows
  std::int16_t buffer_width = 80;
  std::int16_t buffer_height = 300;
  os::WORD attributes = 0x07;
  bool write_fails = false;
  bool ctrl_handler_fails = false;

  std::deque<int> keys;   // scripted key presses
  std::function<void()> on_key_wait;  // runs while the program waits for a key (the user acts)
  std::string input;      // standard input
  std::size_t input_pos = 0;

  // What was printed, whole and as runs of one attribute; what went to
  // standard error.
  std::string text;
  std::string errors;
  std::vector<ConsoleRun> runs;
  int keys_read = 0;
  std::vector<os::HandlerRoutine> ctrl_handlers;

  void Write(std::string_view bytes);
  // Calls the registered control handlers, newest first, as the system would.
  os::BOOL RaiseControlEvent(os::DWORD ctrl_type);
};

// Program mode: SIGINT, SIGHUP and SIGTERM become the console control events
// Ctrl+C, close and shutdown. The signal is only noted when it arrives; the
// program's thread delivers it at its next call into the machine (or wakes
// from a key read for it): the registered handlers run newest first, and when
// none takes the event the process ends as the system's default handler ends
// it, with its exit handlers, the terminal mode restored and the sandbox gone.
extern volatile std::sig_atomic_t g_control_signal;
void InstallControlSignals();
void DispatchPendingControlEvent();

}  // namespace sim
