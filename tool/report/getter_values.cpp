#include "report/getter_values.h"

#include "console/messages.h"
#include "report/version_getters.h"

int ReportFormatting(int result) {
  if (result != 0) ReportError(result, "");
  return result;
}

int WriteValueText(char* value, const char* text) {
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%s", text));
}
