#include "report/getter_values.h"

#include <cstring>

#include "console/messages.h"
#include "report/feature_getters.h"

int ReportFormatting(int result) {
  if (result != 0) ReportError(result, "");
  return result;
}

int WriteFeatureValue(char* value, const char* text) {
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%s", text));
}

int WriteFeatureHex(char* value, std::uint32_t number) {
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "0x%X", number));
}

namespace {

constexpr int kErrAppend = 54;

// Appends `text` within the value text's size: 54 when it does not fit.
[[nodiscard]] int AppendValue(char* value, const char* text) {
  const std::size_t used = strnlen(value, kValueBufferSize);
  const std::size_t length = std::strlen(text);
  if (used >= kValueBufferSize || length >= kValueBufferSize - used) return kErrAppend;
  std::memcpy(value + used, text, length + 1);
  return 0;
}

}  // namespace

int WriteFeatureHexBytes(char* value, const std::uint8_t* bytes, std::uint32_t count) {
  if (value == nullptr) {
    ReportError(kErrMissingArgument, "");
    return kErrMissingArgument;
  }
  // The lookups hand over a value that may hold an earlier row's text.
  value[0] = '\0';
  for (std::uint32_t i = 0; i < count; ++i) {
    char work[10];
    const int formatted =
        ReportFormatting(FormatString(work, sizeof(work), sizeof(work) - 1, "%02X", static_cast<unsigned>(bytes[i])));
    if (formatted != 0) return formatted;
    if (AppendValue(value, work) != 0) {
      ReportError(kErrAppend, "");
      return kErrAppend;
    }
  }
  return 0;
}
