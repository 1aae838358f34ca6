#include "report/version_getters.h"

#include "console/messages.h"
#include "engine/client_exchange.h"

namespace {

// General-client headers: group in bits 0-7, command in bits 8-14.
constexpr std::uint32_t GeneralHeader(std::uint32_t group, std::uint32_t command) { return group | (command << 8); }

WdxConnection gConnection;

}  // namespace

int GetPressaVersion(char* text) {
  const std::uint32_t request = GeneralHeader(0xFF, 0x02);
  WdxReply reply;
  const int result = ClientExchange(kGeneralClientGuid, gConnection, &request, sizeof(request), 28, kErrFwuClient, reply);
  if (result != 0) return result;
  const int formatted = FormatString(text, kValueBufferSize, kValueBufferSize - 1, "%d.%d.%d.%d", reply.U16(22),
                                     reply.U16(20), reply.U16(26), reply.U16(24));
  if (formatted != 0) ReportError(formatted, "");
  return formatted;
}

int GetInternalBuildVersion(std::uint32_t* build) {
  const std::uint32_t request = GeneralHeader(0xF0, 0x13);
  WdxReply reply;
  const int result =
      ClientExchange(kGeneralClientGuid, gConnection, &request, sizeof(request), 8, kErrGeneralClient, reply);
  if (result != 0) return result;
  if (build == nullptr) return kErrMissingArgument;
  *build = reply.U32(4);
  return 0;
}
