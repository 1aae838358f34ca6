#include "report/getter_values.h"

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
