#include "engine/client_exchange.h"

#include "console/messages.h"
#include "console/output.h"

void ReportClientError(int code) {
  PrintMessage(kLevelError, "\nError %d: ", code);
  PrintMessage(kLevelError, "%s\n", GetMessageText(code));
}

void ReportEngineStatus(int communication_error, std::uint32_t status) {
  char extra[32];
  // At most 25 characters: it always fits.
  (void)FormatString(extra, sizeof(extra), sizeof(extra) - 1, "(engine status 0x%X)", static_cast<unsigned>(status));
  ReportError(communication_error, extra);
}

int CheckReplyReaches(const WdxReply& reply, std::uint32_t end) {
  if (reply.received() >= end) return 0;
  ReportClientError(kErrWdxUnexpectedResult);
  return kErrWdxUnexpectedResult;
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
