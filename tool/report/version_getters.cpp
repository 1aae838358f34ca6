#include "report/version_getters.h"

#include "console/messages.h"
#include "engine/client_exchange.h"

WdxConnection& GeneralClientConnection() {
  static WdxConnection connection;
  return connection;
}

int GetPressaVersion(char* text) {
  const std::uint32_t request = GeneralClientHeader(0xFF, 0x02);
  WdxReply reply;
  const int result = ClientExchange(kGeneralClientGuid, GeneralClientConnection(), &request, sizeof(request), 28,
                                    kErrFwuClient, reply);
  if (result != 0) return result;
  const int formatted = FormatString(text, kValueBufferSize, kValueBufferSize - 1, "%d.%d.%d.%d", reply.U16(22),
                                     reply.U16(20), reply.U16(26), reply.U16(24));
  if (formatted != 0) ReportError(formatted, "");
  return formatted;
}

int GetInternalBuildVersion(std::uint32_t* build) {
  const std::uint32_t request = GeneralClientHeader(0xF0, 0x13);
  WdxReply reply;
  const int result = ClientExchange(kGeneralClientGuid, GeneralClientConnection(), &request, sizeof(request), 8,
                                    kErrGeneralClient, reply);
  if (result != 0) return result;
  if (build == nullptr) return kErrMissingArgument;
  *build = reply.U32(4);
  return 0;
}
