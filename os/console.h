// Console and standard streams.
#pragma once

#include "os/types.h"

namespace os {

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

struct Coord {
  std::int16_t X;
  std::int16_t Y;
};
struct SmallRect {
  std::int16_t Left;
  std::int16_t Top;
  std::int16_t Right;
  std::int16_t Bottom;
};
struct ConsoleScreenBufferInfo {
  Coord dwSize;
  Coord dwCursorPosition;
  WORD wAttributes;
  SmallRect srWindow;
  Coord dwMaximumWindowSize;
};
static_assert(sizeof(ConsoleScreenBufferInfo) == 22);

constexpr WORD FOREGROUND_INTENSITY = 0x08;

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_LOGOFF_EVENT = 5;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;
using HandlerRoutine = BOOL (*)(DWORD ctrl_type);

Handle GetStdHandle(DWORD std_handle);
BOOL GetConsoleScreenBufferInfo(Handle console, ConsoleScreenBufferInfo* info);
BOOL SetConsoleTextAttribute(Handle console, WORD attributes);
BOOL SetConsoleCtrlHandler(HandlerRoutine routine, BOOL add);

// C runtime side of the console.
int _isatty(int fd);           // nonzero when the descriptor is a character device
int _getch();                  // one key press, no echo
int getchar();                 // next byte of standard input, or EOF_CHAR
constexpr int EOF_CHAR = -1;
constexpr int kStdoutFd = 1;

// Writes text to standard output as printf("%s") would; the count written, or
// -1 with the last error set (ERROR_NO_DATA: the reader of a pipe has gone).
int WriteStdout(const char* text, std::size_t length);
// Writes text to standard error; the count written or -1.
int WriteStderr(const char* text, std::size_t length);
// Flushes every open stream (_flushall / fflush(NULL)).
int FlushAll();

}  // namespace os
