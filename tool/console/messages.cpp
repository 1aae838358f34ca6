// The message catalogue, reporting by category, and the bounded string routines.
#include "console/messages.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/output.h"

namespace {

constexpr const char* kMessageTexts[] = {
#include "console/message_catalogue_data.inc"
};
static_assert(sizeof(kMessageTexts) / sizeof(kMessageTexts[0]) == kMessageCount);

enum Category : std::uint8_t { C_SILENT, C_HEADER_AND_TEXT, C_TEXT_AS_FORMAT, C_HEADER_ONLY, C_WARNING };

#include "console/message_categories_data.inc"
constexpr Category kLowCategories[] = KCAT_LOW_TABLE;    // codes 0 to 114
constexpr Category kHighCategories[] = KCAT_HIGH_TABLE;  // codes 478 to 559
constexpr int kHighFirst = 478;
static_assert(sizeof(kLowCategories) == 115);
static_assert(sizeof(kHighCategories) == 82);

Category CategoryOf(int code) {
  if (code >= 0 && code < static_cast<int>(sizeof(kLowCategories))) return kLowCategories[code];
  if (code == kErrTactorCommand) return C_HEADER_AND_TEXT;
  if (code >= kHighFirst && code < kHighFirst + static_cast<int>(sizeof(kHighCategories))) {
    return kHighCategories[code - kHighFirst];
  }
  return C_SILENT;
}

}  // namespace

const char* GetMessageText(int code) {
  if (code < 0 || code >= kMessageCount) return kMessageTexts[2];
  return kMessageTexts[code];
}

void ReportError(int code, const char* extra) {
  if (extra == nullptr) extra = "";
  switch (CategoryOf(code)) {
    case C_HEADER_AND_TEXT:
      PrintMessage(kLevelError, "\nError %d: ", code);
      PrintMessage(kLevelError, "%s %s\n", GetMessageText(code), extra);
      break;
    case C_TEXT_AS_FORMAT:
      PrintMessage(kLevelError, "\nError %d: ", code);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
      // The text carries at most one %s, for the extra text.
      PrintMessage(kLevelError, GetMessageText(code), extra);
#pragma GCC diagnostic pop
      PrintMessage(kLevelError, "\n");
      break;
    case C_HEADER_ONLY:
      PrintMessage(kLevelError, "\nError %d: ", 91);
      break;
    case C_WARNING:
      ReportWarning(kErrReadOnlyMedia, extra);
      break;
    case C_SILENT:
      break;
  }
}

void ReportWarning(int code, const char* extra) {
  PrintMessage(kLevelWarning, "\nWarning %d: ", code);
  PrintMessage(kLevelWarning, "%s %s\n", GetMessageText(code), extra != nullptr ? extra : "");
}

int FormatString(char* destination, std::size_t size, std::size_t count, const char* format, ...) {
  if (destination == nullptr || format == nullptr) return kErrMissingArgument;
  if (size == 0 || count == 0) return kErrInvalidSize;
  // Never more than the destination holds, whatever count the caller passed.
  const std::size_t limit = count < size ? count : size - 1;
  std::va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int length = std::vsnprintf(destination, limit + 1, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (length <= 0) {
    destination[0] = '\0';
    return kErrCompose;
  }
  if (static_cast<std::size_t>(length) > limit) return kErrCompose;  // cut: the cut text stays
  return 0;
}

int CopyBytes(void* destination, std::size_t size, const void* source, std::size_t count) {
  if (destination == nullptr || source == nullptr) return kErrMissingArgument;
  if (size == 0 || count == 0) return kErrInvalidSize;
  if (count > size) {
    std::memset(destination, 0, size);
    return kErrMemCopy;
  }
  std::memmove(destination, source, count);
  return 0;
}

int CopyString(char* destination, std::size_t size, const char* source) {
  if (destination == nullptr || source == nullptr) return kErrMissingArgument;
  if (size == 0) return kErrInvalidSize;
  const std::size_t length = strnlen(source, size);
  if (length >= size) {
    destination[0] = '\0';
    return kErrStrCopy;
  }
  std::memmove(destination, source, length + 1);
  return 0;
}
