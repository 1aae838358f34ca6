#include "engine/client_exchange.h"

#include "console/messages.h"
#include "console/output.h"

void ReportClientError(int code) {
  PrintMessage(kLevelError, "\nError %d: ", code);
  PrintMessage(kLevelError, "%s\n", GetMessageText(code));
}

int ClientExchange(const os::Guid& client, WdxConnection& connection, const void* request, std::uint32_t length,
                   std::uint32_t least_length, int communication_error, WdxReply& reply) {
  const int result = WdxExchange(client, connection, request, length, least_length, reply);
  if (result == kErrWdxInternal || result == kErrWdxOutOfMemory) {
    ReportClientError(result);
  } else if (result != 0) {
    ReportClientError(communication_error);
  }
  return result;
}
