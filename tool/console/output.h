// Console output, print levels, the verbose and error logs, paging, and the
// small console routines other parts use.
#pragma once

#include <cstdint>
#include <string_view>

#include "os/files.h"

// Print levels.
constexpr int kLevelNormal = 0;
constexpr int kLevelVerbose = 1;
constexpr int kLevelVerboseWarning = 2;
constexpr int kLevelError = 3;
constexpr int kLevelWarning = 4;
constexpr int kLevelSuccess = 5;

constexpr std::uint32_t kOutputBufferSize = 4096;

// Like the library's debug print, left unmarked: the tool never looks at it;
// a refused write shows in StdoutFailed and so in the exit code.
int PrintMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Switches start-up hands to the output layer.
void SetVerboseOutput(std::uint32_t on);
void SetPaging(std::uint32_t on);
std::uint32_t PagingOn();

[[nodiscard]] int OpenVerboseLog();
[[nodiscard]] int OpenErrorLog();
void CloseLogFiles();
[[nodiscard]] int WriteVerboseLog(const char* text);
[[nodiscard]] int AppendToLogFile(const char* text, os::File* stream);
[[nodiscard]] int WriteErrorLog();
[[nodiscard]] int IsReadOnlyMedium();
// Whether a log could not be created or written during this run.
[[nodiscard]] bool LogFailed();
// Whether standard output refused a write during this run (a pipe whose
// reader has gone does not count).
[[nodiscard]] bool StdoutFailed();
void PageOutput();
void GetConsoleSize();
void ResetConsoleColour();

[[nodiscard]] int LowerCaseString(char* text);
// Whether two texts are the same but for the case of their letters.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
char* TrimSpaces(char* text);
// answer: 1 yes, 2 no, 3 quit.
[[nodiscard]] int AskYesNo(std::uint8_t* answer, std::uint32_t auto_yes);

// Returns the output layer to its state at process start.
void ResetOutputState();
