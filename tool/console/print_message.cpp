// PrintMessage: one static buffer serves every message; it is formatted once,
// then logged, paged, coloured and written.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/messages.h"
#include "console/output.h"
#include "console/output_state.h"
#include "os/console.h"

OutputState gOutput;

namespace {

// Console colour of each print level; 0 leaves the colour unchanged.
constexpr os::WORD kLevelColours[] = {0, 0, 6, 4, 6, 2};

// Messages longer than the static buffer are rare; they are formatted whole
// into this one, which keeps its capacity for the next.
std::string& OverflowBuffer() {
  static std::string overflow;
  return overflow;
}

os::Handle StdOut() { return os::GetStdHandle(os::STD_OUTPUT_HANDLE); }

os::WORD CurrentAttributes() {
  os::ConsoleScreenBufferInfo info{};
  return os::GetConsoleScreenBufferInfo(StdOut(), &info) != os::FALSE ? info.wAttributes : 0x07;
}

void WriteRaw(const char* text) { os::WriteStdout(text, std::strlen(text)); }

}  // namespace

void ResetOutputState() {
  gOutput = OutputState{};
  OverflowBuffer().clear();
}

void SetVerboseOutput(std::uint32_t on) { gOutput.verbose = on; }
void SetPaging(std::uint32_t on) { gOutput.paging = on; }
std::uint32_t PagingOn() { return gOutput.paging; }

int PrintMessage(int level, const char* format, ...) {
  gOutput.buffer[0] = '\0';
  gOutput.text = gOutput.buffer;
  gOutput.length = 0;
  if ((level == kLevelVerbose || level == kLevelVerboseWarning) && gOutput.verbose == 0) return 0;
  if (format == nullptr) return kErrMissingArgument;

  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int length = std::vsnprintf(gOutput.buffer, sizeof(gOutput.buffer), format, args);
  if (length >= static_cast<int>(sizeof(gOutput.buffer))) {
    std::string& overflow = OverflowBuffer();
    overflow.resize(static_cast<std::size_t>(length));
    std::vsnprintf(overflow.data(), overflow.size() + 1, format, again);
    gOutput.text = overflow.c_str();
  }
#pragma GCC diagnostic pop
  va_end(again);
  va_end(args);
  if (length <= 0) {
    gOutput.buffer[0] = '\0';
    return kErrComposeList;
  }
  gOutput.length = static_cast<std::size_t>(length);

  // A log that fails reports it itself, once, and in the exit code; the
  // message still goes to the console.
  (void)WriteVerboseLog(gOutput.text);
  if (level == kLevelError && gOutput.error_log == nullptr) (void)OpenErrorLog();
  if (gOutput.error_log != nullptr) (void)WriteErrorLog();

  int result = 0;
  const bool on_console = os::_isatty(os::kStdoutFd) != 0;
  const os::WORD colour = level >= 0 && level <= kLevelSuccess ? kLevelColours[level] : 0;
  if (on_console) {
    PageOutput();
    if (colour != 0) {
      const os::WORD background = CurrentAttributes() & 0xF0;
      os::SetConsoleTextAttribute(StdOut(), background | colour | (colour != 7 ? os::FOREGROUND_INTENSITY : 0));
    }
  }
  if (os::WriteStdout(gOutput.text, gOutput.length) < 0) {
    result = kErrPrintf;
    // A pipe whose reader has gone wants no more output; any other refusal
    // (a full disk, a console that takes nothing) loses what the user asked for.
    if (os::GetLastError() != os::ERROR_NO_DATA && !gOutput.stdout_failed) {
      gOutput.stdout_failed = true;
      ReportOnStderr(kErrPrintf, "");
    }
  }
  if (on_console) ResetConsoleColour();  // also after a failed write, so no colour lingers
  os::FlushAll();
  return result;
}

void ResetConsoleColour() {
  os::SetConsoleTextAttribute(StdOut(), (CurrentAttributes() & 0xF0) | 0x07);
}

void GetConsoleSize() {
  os::ConsoleScreenBufferInfo info{};
  const os::Handle handle = StdOut();
  if (handle == os::INVALID_HANDLE_VALUE || os::GetConsoleScreenBufferInfo(handle, &info) == os::FALSE) {
    gOutput.rows = 24;
    gOutput.columns = 80;
  } else {
    gOutput.rows = info.srWindow.Bottom - info.srWindow.Top;
    gOutput.columns = info.dwSize.X;
  }
  // A one-row window or an odd buffer must not stop paging (or divide by zero).
  if (gOutput.rows < 1) gOutput.rows = 1;
  if (gOutput.columns < 1) gOutput.columns = 1;
}

void PageOutput() {
  if (gOutput.paging == 0) return;
  if (gOutput.rows == 0 && gOutput.columns == 0) {
    GetConsoleSize();
    gOutput.capacity = static_cast<std::uint64_t>(gOutput.rows) * static_cast<std::uint64_t>(gOutput.columns);
  }
  const std::string_view text(gOutput.text, gOutput.length);
  if (text.empty()) return;

  const std::uint64_t width = static_cast<std::uint64_t>(gOutput.columns);
  const std::uint64_t start = gOutput.position;
  std::uint64_t end = start;
  const bool has_cr = text.find('\r') != std::string_view::npos;
  const bool has_lf = text.find('\n') != std::string_view::npos;
  if (has_cr) {
    std::size_t from = 0;
    for (std::size_t cut = text.find('\r'); cut != std::string_view::npos; cut = text.find('\r', from)) {
      end += cut - from;
      // A carriage return goes back to the start of its screen line.
      if (end % width != 0) {
        end = width * (end / width);
      } else if (end != 0) {
        end = width * (end / width - 1);
      }
      from = cut + 1;
    }
    end += text.size() - from;
  }
  if (has_lf) {
    std::size_t from = 0;
    for (std::size_t cut = text.find('\n'); cut != std::string_view::npos; cut = text.find('\n', from)) {
      end = width * ((end + (cut - from)) / width + 1);
      from = cut + 1;
    }
    end += text.size() - from;
  }
  if (!has_cr && !has_lf) end = start + text.size();

  if (end > gOutput.capacity) {
    // Fill the page, prompt, and let this message start the next page.
    std::uint64_t line = (start + width - 1) / width * width;
    for (; line < gOutput.capacity; line += width) WriteRaw("\n");
    WriteRaw("- Press any key to continue -");
    os::FlushAll();
    os::_getch();
    WriteRaw("\n");
    end = end > start ? end - start : 0;
  }
  gOutput.position = end;
}
