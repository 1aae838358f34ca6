// The console: captured for tests, the real terminal for the program.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace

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
  auto& console = sim::Current().console;
  if (info == nullptr || console_handle == INVALID_HANDLE_VALUE || console_handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (console.terminal) {
    if (!console.is_character_device) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      console.window_top = 0;
      console.window_bottom = static_cast<std::int16_t>(size.ws_row - 1);
      console.buffer_width = static_cast<std::int16_t>(size.ws_col);
    }
  } else if (console.screen_info_fails || !console.is_character_device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *info = {};
  info->dwSize = {console.buffer_width, console.buffer_height};
  info->wAttributes = console.attributes;
  info->srWindow = {0, console.window_top, static_cast<std::int16_t>(console.buffer_width - 1), console.window_bottom};
  info->dwMaximumWindowSize = {console.buffer_width, static_cast<std::int16_t>(console.window_bottom - console.window_top + 1)};
  return TRUE;
}

BOOL SetConsoleTextAttribute(Handle console_handle, WORD attributes) {
  auto& console = sim::Current().console;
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
  auto& console = sim::Current().console;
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
  auto& console = sim::Current().console;
  if (fd == kStdoutFd) return console.is_character_device ? 1 : 0;
  return console.terminal ? ::isatty(fd) : 0;
}

int _getch() {
  auto& console = sim::Current().console;
  ++console.keys_read;
  if (!console.terminal) {
    if (console.keys.empty()) return 0x0D;  // a script that ran out presses Enter
    const int key = console.keys.front();
    console.keys.pop_front();
    return key;
  }
  std::fflush(stdout);
  // Read from the terminal itself, without echo, even when input is redirected.
  int fd = ::open("/dev/tty", O_RDONLY);
  const int source = fd >= 0 ? fd : STDIN_FILENO;
  termios saved{};
  const bool is_tty = ::tcgetattr(source, &saved) == 0;
  if (is_tty) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(source, TCSANOW, &raw);
  }
  unsigned char key = 0x0D;
  if (::read(source, &key, 1) != 1) key = 0x0D;
  if (is_tty) ::tcsetattr(source, TCSANOW, &saved);
  if (fd >= 0) ::close(fd);
  return key;
}

int getchar() {
  auto& console = sim::Current().console;
  if (console.terminal) return std::getchar();
  if (console.input_pos >= console.input.size()) return EOF_CHAR;
  return static_cast<unsigned char>(console.input[console.input_pos++]);
}

int WriteStdout(const char* text, std::size_t length) {
  auto& console = sim::Current().console;
  if (console.write_fails) return -1;
  if (console.terminal) {
    if (std::fwrite(text, 1, length, stdout) != length) return -1;
  } else {
    console.Write(std::string_view(text, length));
  }
  return static_cast<int>(length);
}

int FlushAll() {
  std::fflush(nullptr);
  return 0;
}

}  // namespace os
