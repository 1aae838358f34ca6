// The console: captured for tests, the real terminal for the program.
#include "sim/windows/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "os/console.h"
#include "sim/machine.h"

namespace sim {
namespace {

// Console attribute to an ANSI colour sequence (foreground only: the
// terminal's own background stays).
void EmitAnsi(os::WORD attributes) {
  const os::WORD foreground = attributes & 0x0F;
  if (foreground == 0x07) {
    std::fputs("\x1b[0m", stdout);
    return;
  }
  // Console colour bits are blue 1, green 2, red 4; ANSI numbers red 1, green 2, blue 4.
  const int ansi = ((foreground & 4) ? 1 : 0) | ((foreground & 2) ? 2 : 0) | ((foreground & 1) ? 4 : 0);
  std::fprintf(stdout, "\x1b[%dm", (foreground & 8) ? 90 + ansi : 30 + ansi);
}

// ---- program mode: the real terminal and signals ------------------------------
// A signal is only noted in its handler (and a byte written to wake a key
// read); the program's thread delivers it.
int g_wake_pipe[2] = {-1, -1};
const char kWakeByte = 1;  // not on the handler's stack, which a sanitizer may not know

extern "C" void NoteControlSignal(int signal_number) {
  const int saved = errno;
  g_control_signal = signal_number;
  if (g_wake_pipe[1] >= 0) [[maybe_unused]] const ssize_t ignored = ::write(g_wake_pipe[1], &kWakeByte, 1);
  errno = saved;
}

// The terminal mode a key read changed, to put back whatever ends the process.
int g_terminal_fd = -1;
termios g_terminal_mode{};

void RestoreTerminal() {
  if (g_terminal_fd < 0) return;
  ::tcsetattr(g_terminal_fd, TCSANOW, &g_terminal_mode);
  g_terminal_fd = -1;
}

os::DWORD ControlEventOf(int signal_number) {
  switch (signal_number) {
    case SIGINT: return os::CTRL_C_EVENT;
    case SIGHUP: return os::CTRL_CLOSE_EVENT;
    default: return os::CTRL_SHUTDOWN_EVENT;
  }
}

// Waits until the descriptor has a byte, or a control signal arrives (false).
bool WaitReadable(int fd, int timeout_ms) {
  for (;;) {
    if (g_control_signal != 0) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    const int ready = ::poll(fds, g_wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (g_control_signal != 0) return false;
    if (ready <= 0) return ready == 0 ? false : true;  // a poll error lets the read report it
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return true;
    if ((fds[1].revents & POLLIN) != 0) {
      char drained[16];
      [[maybe_unused]] const ssize_t ignored = ::read(g_wake_pipe[0], drained, sizeof(drained));
    }
  }
}

// The next byte of a key's sequence if it follows at once, else -1.
int FollowingByte(int fd) {
  unsigned char byte = 0;
  if (!WaitReadable(fd, 30) || ::read(fd, &byte, 1) != 1) return -1;
  return byte;
}

// One key press, however many bytes the terminal sends for it: an arrow or
// function key (an escape sequence) reads as the extended-key prefix 0xE0, a
// multi-byte character as its first byte.
int ReadKey(int fd) {
  unsigned char first = 0;
  ssize_t count = 0;
  do {
    if (!WaitReadable(fd, -1)) return -1;
    count = ::read(fd, &first, 1);
  } while (count < 0 && errno == EINTR);
  if (count != 1) return 0x0D;  // end of input presses Enter
  if (first == 0x1B) {
    const int second = FollowingByte(fd);
    if (second < 0) return 0x1B;  // the Escape key itself
    if (second == '[') {
      // Parameters, then one final byte of 0x40 to 0x7E.
      for (int i = 0, byte = FollowingByte(fd); i < 32 && byte >= 0; ++i, byte = FollowingByte(fd)) {
        if (byte >= 0x40 && byte <= 0x7E) break;
      }
    } else if (second == 'O') {
      FollowingByte(fd);
    }
    return 0xE0;
  }
  if (first >= 0xC0) {
    const int continuation = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    for (int i = 0; i < continuation; ++i) FollowingByte(fd);
  }
  return first;
}

}  // namespace

volatile std::sig_atomic_t g_control_signal = 0;

void InstallControlSignals() {
  if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = NoteControlSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM}) ::sigaction(signal_number, &action, nullptr);
  // A closed output is a failed write, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
}

void DispatchPendingControlEvent() {
  static bool dispatching = false;
  const int signal_number = g_control_signal;
  if (signal_number == 0 || dispatching) return;
  dispatching = true;
  g_control_signal = 0;
  RestoreTerminal();
  Machine& machine = Machine::Program();
  if (machine.console.RaiseControlEvent(ControlEventOf(signal_number)) != os::FALSE) {
    dispatching = false;  // a handler took the event; the process goes on
    return;
  }
  // The default handler ends the process: exit handlers, the machine's
  // folder, then the signal's own ending, so the shell sees what ended it.
  machine.RunExitHandlers();
  machine.files.RemoveSandbox();
  std::fflush(nullptr);
  std::signal(signal_number, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

int ReadTerminalKey() {
  // Read from the terminal itself, without echo, even when input is
  // redirected; the mode changes for this one key only.
  const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  const int source = tty >= 0 ? tty : STDIN_FILENO;
  termios saved{};
  if (::tcgetattr(source, &saved) == 0) {
    g_terminal_mode = saved;
    g_terminal_fd = source;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(source, TCSANOW, &raw);
  }
  const int key = ReadKey(source);
  RestoreTerminal();
  if (tty >= 0) ::close(tty);
  if (key < 0) {
    DispatchPendingControlEvent();
    return 0x0D;  // a handler took the event: the wait ends as if Enter was pressed
  }
  return key;
}

int ReadStdinByte() {
  unsigned char byte = 0;
  for (;;) {
    if (!WaitReadable(STDIN_FILENO, -1)) {
      DispatchPendingControlEvent();
      continue;
    }
    const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
    if (count == 1) return byte;
    if (count < 0 && errno == EINTR) continue;
    return os::EOF_CHAR;
  }
}

void Console::Write(std::string_view bytes) {
  text.append(bytes);
  if (!runs.empty() && runs.back().attributes == attributes) {
    runs.back().text.append(bytes);
  } else {
    runs.push_back({std::string(bytes), attributes});
  }
}

os::BOOL Console::RaiseControlEvent(os::DWORD ctrl_type) {
  for (auto it = ctrl_handlers.rbegin(); it != ctrl_handlers.rend(); ++it) {
    if ((*it)(ctrl_type) != os::FALSE) return os::TRUE;
  }
  return os::FALSE;
}

}  // namespace sim

namespace os {

Handle GetStdHandle(DWORD std_handle) {
  if (std_handle == STD_OUTPUT_HANDLE || std_handle == STD_INPUT_HANDLE || std_handle == STD_ERROR_HANDLE) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(0xC0501E + (0 - std_handle)));
  }
  return INVALID_HANDLE_VALUE;
}

BOOL GetConsoleScreenBufferInfo(Handle console_handle, ConsoleScreenBufferInfo* info) {
  auto& console = sim::CurrentAsIs().console;
  if (info == nullptr || console_handle == INVALID_HANDLE_VALUE || console_handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (console.screen_info_fails || !console.is_character_device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (console.terminal && ::isatty(STDOUT_FILENO) != 0) {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      console.window_top = 0;
      console.window_bottom = static_cast<std::int16_t>(size.ws_row - 1);
      console.buffer_width = static_cast<std::int16_t>(size.ws_col);
    }
  }
  *info = {};
  info->dwSize = {console.buffer_width, console.buffer_height};
  info->wAttributes = console.attributes;
  info->srWindow = {0, console.window_top, static_cast<std::int16_t>(console.buffer_width - 1), console.window_bottom};
  info->dwMaximumWindowSize = {console.buffer_width, static_cast<std::int16_t>(console.window_bottom - console.window_top + 1)};
  return TRUE;
}

BOOL SetConsoleTextAttribute(Handle console_handle, WORD attributes) {
  auto& console = sim::CurrentAsIs().console;
  if (console_handle == INVALID_HANDLE_VALUE || console_handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (console.terminal && console.is_character_device && attributes != console.attributes) {
    sim::EmitAnsi(attributes);
  }
  console.attributes = attributes;
  return TRUE;
}

BOOL SetConsoleCtrlHandler(HandlerRoutine routine, BOOL add) {
  auto& console = sim::CurrentAsIs().console;
  if (console.ctrl_handler_fails) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (add != FALSE) {
    console.ctrl_handlers.push_back(routine);
  } else {
    std::erase(console.ctrl_handlers, routine);
  }
  return TRUE;
}

int _isatty(int fd) {
  auto& console = sim::CurrentAsIs().console;
  if (fd == kStdoutFd) return console.is_character_device ? 1 : 0;
  return console.terminal ? ::isatty(fd) : 0;
}

int _getch() {
  auto& console = sim::CurrentAsIs().console;
  ++console.keys_read;
  if (!console.terminal || console.scripted_keys) {
    if (console.on_key_wait) console.on_key_wait();
    if (console.keys.empty()) return 0x0D;  // a script that ran out presses Enter
    const int key = console.keys.front();
    console.keys.pop_front();
    return key;
  }
  std::fflush(stdout);
  return sim::ReadTerminalKey();
}

int getchar() {
  auto& console = sim::CurrentAsIs().console;
  if (console.terminal && !console.scripted_input) return sim::ReadStdinByte();
  if (console.input_pos >= console.input.size()) return EOF_CHAR;
  return static_cast<unsigned char>(console.input[console.input_pos++]);
}

int WriteStdout(const char* text, std::size_t length) {
  auto& console = sim::CurrentAsIs().console;
  if (console.write_fails) {
    SetLastError(ERROR_GEN_FAILURE);
    return -1;
  }
  if (console.terminal) {
    // A closed pipe or a full disk shows at the flush: that write failed too.
    errno = 0;
    const bool written = std::fwrite(text, 1, length, stdout) == length;
    if (!written || std::fflush(stdout) != 0) {
      const int error = errno;
      std::clearerr(stdout);
      SetLastError(error == EPIPE ? ERROR_NO_DATA : error == 0 ? ERROR_GEN_FAILURE : sim::ErrorOfErrno(error));
      return -1;
    }
  } else {
    console.Write(std::string_view(text, length));
  }
  return static_cast<int>(length);
}

int WriteStderr(const char* text, std::size_t length) {
  auto& console = sim::CurrentAsIs().console;
  if (!console.terminal) {
    console.errors.append(text, length);
    return static_cast<int>(length);
  }
  std::fflush(stdout);
  if (std::fwrite(text, 1, length, stderr) != length || std::fflush(stderr) != 0) {
    std::clearerr(stderr);
    return -1;
  }
  return static_cast<int>(length);
}

int FlushAll() {
  std::fflush(nullptr);
  return 0;
}

}  // namespace os
