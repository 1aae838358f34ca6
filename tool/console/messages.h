// The message catalogue, error reporting and the bounded string routines.
#pragma once

#include <cstddef>

constexpr int kMessageCount = 565;

// Codes the shared layers return.
constexpr int kErrMissingArgument = 3;  // "Internal Error. Unexpected error occurred"
constexpr int kErrInternal = 3;
constexpr int kErrMemory = 5;
constexpr int kErrReadOnlyMedia = 9;
constexpr int kErrOpenFile = 13;
constexpr int kErrFileSeek = 14;
constexpr int kErrFileWrite = 15;
constexpr int kErrInvalidCommandLine = 46;
constexpr int kErrNotAnOption = 47;
constexpr int kErrInvalidSize = 49;
constexpr int kErrComposeList = 50;
constexpr int kErrCompose = 51;
constexpr int kErrMemCopy = 52;
constexpr int kErrStrCopy = 53;
constexpr int kErrPrintf = 56;
constexpr int kErrVerboseLog = 80;
constexpr int kErrPlatform = 82;
constexpr int kErrKpaLoad = 108;
constexpr int kErrNotAvailable = 111;
constexpr int kErrInvalidResponse = 455;
constexpr int kErrTactorCommand = 477;
constexpr int kErrTactorStatus = 478;

const char* GetMessageText(int code);
void ReportError(int code, const char* extra);
void ReportWarning(int code, const char* extra);

[[nodiscard]] int FormatString(char* destination, std::size_t size, std::size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
[[nodiscard]] int CopyBytes(void* destination, std::size_t size, const void* source, std::size_t count);
[[nodiscard]] int CopyString(char* destination, std::size_t size, const char* source);
