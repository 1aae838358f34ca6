#include "report/engine_state_getters.h"

#include <cstring>
#include <memory>

#include "console/messages.h"
#include "engine/client_exchange.h"
#include "engine/fwu_client.h"
#include "os/memory.h"
#include "report/feature_getters.h"
#include "report/getter_values.h"
#include "report/version_getters.h"

namespace {

constexpr int kErrSlotIndexInvalid = 92;
constexpr int kErrSlotIndexInUse = 93;

// ---- firmware-update client -------------------------------------------

// The getters' own connection to the client, apart from the feature words'.
WdxConnection gFwuConnection;

// A request is the message ID, then `zero_words` zero words.
[[nodiscard]] int FwuQuery(std::uint32_t message, int zero_words, std::uint32_t least_length, WdxReply& reply) {
  const std::uint32_t request[3] = {message, 0, 0};
  return ClientExchange(kFwUpdateClientGuid, gFwuConnection, request, 4u * (1 + zero_words), least_length,
                        kErrFwuClient, reply);
}

// One word of a message's reply, which must reach past it.
[[nodiscard]] int FwuWord(std::uint32_t message, int zero_words, std::uint32_t least_length, std::uint32_t offset,
                          std::uint32_t& word) {
  WdxReply reply;
  int result = FwuQuery(message, zero_words, least_length, reply);
  if (result == 0) result = CheckReplyReaches(reply, offset + 4);
  if (result == 0) word = reply.U32(offset);
  return result;
}

constexpr std::uint32_t kStateLeast = 52;
constexpr std::uint32_t kVersionLeast = 56;
constexpr std::uint32_t kOemIdLeast = 24;
constexpr std::uint32_t kPartitionsLeast = 232;
constexpr std::uint32_t kSecurityLeast = 456;

constexpr ValueText kBootStates[] = {{0, "Pre Boot"}, {2, "Post Boot"}};
constexpr ValueText kResetReasons[] = {{0, "Power up"}, {1, "Firmware reset"}, {2, "Global system reset"}};
constexpr ValueText kLocalUpdatePolicies[] = {{0, "Disabled"}, {1, "Enabled"}, {2, "Password Protected"}};

// ---- general client ---------------------------------------------------

[[nodiscard]] int GeneralQuery(const void* request, std::uint32_t length, std::uint32_t least_length,
                               int communication_error, WdxReply& reply) {
  return ClientExchange(kGeneralClientGuid, GeneralClientConnection(), request, length, least_length,
                        communication_error, reply);
}

// The item query: the header of group 3, command 2, then the item number.
// `least_length` covers the bytes the caller reads.
[[nodiscard]] int ItemQuery(std::uint32_t item, std::uint32_t least_length, WdxReply& reply) {
  const std::uint32_t request[2] = {GeneralClientHeader(0x03, 0x02), item};
  return GeneralQuery(request, sizeof(request), least_length, kErrFwuClient, reply);
}

constexpr std::uint32_t kFarlinkGlobalItem = 9;
constexpr std::uint32_t kOemTagItem = 0x2B;
constexpr std::uint8_t kOemTagSize = 4;
constexpr std::uint8_t kSlotIndexInvalid = 0xE4;
constexpr std::uint8_t kSlotIndexInUse = 0xE5;
constexpr std::uint8_t kSlotUnused = 0xE6;

constexpr ValueText kClinkStates[] = {{0, "Disabled"}, {1, "Enabled"}};

// ---- configuration client ---------------------------------------------

constexpr std::uint32_t kConfigurationRequestSize = 32;
constexpr std::uint32_t kRekeyCommand = 0x00030000;
constexpr std::uint32_t kSigilCommand = 0x00010005;
// The re-key bit is in byte 32, the group ID in bytes 36-39: a reply must
// carry them.
constexpr std::uint32_t kRekeyLeast = 33;
constexpr std::uint32_t kSigilLeast = 40;

// The reply block of a configuration query, freed on every road out.
struct HeapBlock {
  void operator()(std::uint8_t* block) const { os::HeapFree(block); }
};
using ConfigurationReply = std::unique_ptr<std::uint8_t, HeapBlock>;

std::uint32_t WordAt(const std::uint8_t* bytes, std::size_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes + offset, 4);
  return word;
}

// One query on a connection of its own: the 32-byte request with `command`
// at offset 16, the reply received whole into a block of the client's
// maximum message length. Each failure prints the code it returns.
[[nodiscard]] int ConfigurationQuery(std::uint32_t command, std::uint32_t least, ConfigurationReply& reply) {
  WdxConnection connection;
  int result = WdxConnect(&kConfigurationClientGuid, &connection);
  if (result != 0) {
    ReportClientError(kErrGeneralClient);
    return result;
  }
  if (connection.max_message_length < least) {
    ReportClientError(kErrWdxInternal);
    WdxDisconnect(&connection);
    return kErrWdxInternal;
  }
  std::uint8_t request[kConfigurationRequestSize] = {};
  const std::uint16_t kind = 0x0300;
  const std::uint32_t words[4] = {0x14000000, 0x10, 0, command};  // offsets 4, 8, 12, 16
  std::memcpy(request, &kind, sizeof(kind));
  std::memcpy(request + 4, words, sizeof(words));
  result = WdxSend(&connection, request, sizeof(request));
  if (result != 0) {
    ReportClientError(kErrWdxCommunication);
    WdxDisconnect(&connection);
    return kErrWdxCommunication;
  }
  const std::uint32_t size = connection.max_message_length;
  reply.reset(size <= kWdxMessageLengthLimit ? static_cast<std::uint8_t*>(os::HeapAlloc(size)) : nullptr);
  if (reply == nullptr) {
    ReportClientError(kErrWdxOutOfMemory);
    WdxDisconnect(&connection);
    return kErrWdxOutOfMemory;
  }
  std::memset(reply.get(), 0, size);
  std::uint32_t received = 0;
  result = WdxReceive(&connection, reply.get(), &received, size);
  if (result != 0 || received == 0) {
    ReportClientError(kErrWdxCommunication);
    WdxDisconnect(&connection);
    return result != 0 ? result : kErrWdxNoMessage;
  }
  WdxDisconnect(&connection);
  // Both words must be there and 0, and the bytes that answer must have come.
  if (received < least || WordAt(reply.get(), 12) != 0 || WordAt(reply.get(), 24) != 0) {
    ReportClientError(kErrWdxUnexpectedResult);
    return kErrWdxUnexpectedResult;
  }
  return 0;
}

}  // namespace

int GetTlsState(char* value) {
  std::uint8_t state[52] = {};
  const int result = GetFwStateInfo(state);
  if (result != 0) {
    ReportError(result, "");
    return result;
  }
  return WriteFeatureValue(value, (state[28] & 0x01) != 0 ? "Enabled" : "Disabled");
}

int GetBiosBootState(char* value) {
  std::uint32_t state = 0;
  const int result = FwuWord(kFwuGetState, 0, kStateLeast, 24, state);
  if (result != 0) return result;
  return WriteFeatureValue(value, TextOf(kBootStates, state, "Unknown"));
}

int GetLastResetReason(char* value) {
  std::uint32_t flags = 0;
  const int result = FwuWord(kFwuGetState, 0, kStateLeast, 28, flags);
  if (result != 0) return result;
  return WriteFeatureValue(value, TextOf(kResetReasons, (flags >> 4) & 0x3, "Unknown"));
}

int GetLocalFwUpdate(char* value) {
  WdxReply reply;
  int result = FwuQuery(kFwuGetVersion, 0, kVersionLeast, reply);
  if (result == 0) result = CheckReplyReaches(reply, 46);
  if (result != 0) return result;
  return WriteFeatureValue(value, TextOf(kLocalUpdatePolicies, reply.U16(44) & 0x3u, "Unknown"));
}

int GetOemId(char* value) {
  WdxReply reply;
  int result = FwuQuery(kFwuGetOemId, 0, kOemIdLeast, reply);
  if (result == 0) result = CheckReplyReaches(reply, 24);
  if (result != 0) return result;
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1,
                                       "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                                       static_cast<unsigned long>(reply.U32(8)), reply.U16(12), reply.U16(14),
                                       reply.U8(16), reply.U8(17), reply.U8(18), reply.U8(19), reply.U8(20),
                                       reply.U8(21), reply.U8(22), reply.U8(23)));
}

int GetSecurityVersion(char* value) {
  std::uint32_t version = 0;
  const int result = FwuWord(kFwuGetSecurityVersion, 2, kSecurityLeast, 92, version);
  if (result != 0) return result;
  return ReportFormatting(
      FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%d", static_cast<int>(version)));
}

int GetIndependentRecovery(char* value) {
  std::uint32_t recovery = 0;
  const int result = FwuWord(kFwuGetSecurityVersion, 2, kSecurityLeast, 142, recovery);
  if (result != 0) return result;
  return WriteFeatureValue(value, recovery != 0 ? "Enabled" : "Disabled");
}

int GetLocalizedLanguage(char* value) {
  WdxReply reply;
  int result = FwuQuery(kFwuGetPartitions, 1, kPartitionsLeast, reply);
  if (result == 0) result = CheckReplyReaches(reply, 24);  // the record count
  if (result != 0) return result;
  const std::uint32_t at = FindPartitionRecord(reply, PartitionTag("LOCL"));
  if (at == 0) return WriteFeatureValue(value, "Unknown");
  const std::uint32_t code = reply.U32(at + 16);
  LanguageEntry language{};
  if (FindLanguage(&language, code) == 0) return WriteFeatureValue(value, language.name);
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "Unknown (0x%02X)", code));
}

int GetFarlinkGlobalState(char* value) {
  WdxReply reply;
  int result = ItemQuery(kFarlinkGlobalItem, 10, reply);
  if (result == 0) result = CheckReplyReaches(reply, 10);
  if (result != 0) return result;
  return WriteFeatureValue(value, (reply.U8(9) & 0x04) != 0 ? "Enabled" : "Disabled");
}

int GetOemTag(char* value) {
  WdxReply reply;
  int result = ItemQuery(kOemTagItem, 13, reply);
  if (result == 0) result = CheckReplyReaches(reply, 9);
  if (result != 0) return result;
  // A tag of another size is no tag: the row is unknown, with no message.
  if (reply.U8(8) != kOemTagSize) return kErrWdxUnexpectedResult;
  result = CheckReplyReaches(reply, 13);
  if (result != 0) return result;
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "0x%08X", reply.U32(9)));
}

int GetSlotValue(char* value, std::uint8_t slot) {
  std::uint8_t request[5] = {};
  const std::uint32_t header = GeneralClientHeader(0xFF, 0x15);
  std::memcpy(request, &header, 4);
  request[4] = slot;
  WdxReply reply;
  int result = GeneralQuery(request, sizeof(request), 8, kErrGeneralClient, reply);
  if (result == 0) result = CheckReplyReaches(reply, 4);
  if (result != 0) return result;
  switch (reply.U8(3)) {
    case kSlotIndexInvalid:
      ReportError(kErrSlotIndexInvalid, "");
      return kErrSlotIndexInvalid;
    case kSlotIndexInUse:
      ReportError(kErrSlotIndexInUse, "");
      return kErrSlotIndexInUse;
    case kSlotUnused:
      return WriteFeatureValue(value, "Unused");
    default:
      break;
  }
  result = CheckReplyReaches(reply, 8);
  if (result != 0) return result;
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "0x%08X", reply.U32(4)));
}

int GetSlot1Value(char* value) { return GetSlotValue(value, 1); }
int GetSlot2Value(char* value) { return GetSlotValue(value, 2); }
int GetSlot3Value(char* value) { return GetSlotValue(value, 3); }

int GetM3Autotest(char* value) {
  const std::uint32_t request = GeneralClientHeader(0x07, 0x01);
  WdxReply reply;
  int result = GeneralQuery(&request, sizeof(request), 16, kErrGeneralClient, reply);
  if (result == 0) result = CheckReplyReaches(reply, 12);
  if (result != 0) return result;
  if (reply.U32(8) != 1) return WriteFeatureValue(value, "Unknown");
  result = CheckReplyReaches(reply, 13);
  if (result != 0) return result;
  return WriteFeatureValue(value, (reply.U8(12) & 0x01) != 0 ? "Enabled" : "Disabled");
}

int GetClinkStatus(char* value) {
  const std::uint32_t request = GeneralClientHeader(0x00, 0x11);
  WdxReply reply;
  int result = GeneralQuery(&request, sizeof(request), 8, kErrGeneralClient, reply);
  if (result == 0) result = CheckReplyReaches(reply, 8);
  if (result != 0) return result;
  return WriteFeatureValue(value, TextOf(kClinkStates, reply.U32(4), "Unknown"));
}

int GetRekeyNeeded(char* value) {
  ConfigurationReply reply;
  const int result = ConfigurationQuery(kRekeyCommand, kRekeyLeast, reply);
  if (result != 0) return result;
  return WriteFeatureValue(value, (reply.get()[32] & 0x40) != 0 ? "True" : "False");
}

int GetSigilGroupId(char* value) {
  int result = WriteFeatureValue(value, "Unknown");
  if (result != 0) return result;
  ConfigurationReply reply;
  result = ConfigurationQuery(kSigilCommand, kSigilLeast, reply);
  if (result != 0) return result;
  return WriteFeatureHex(value, WordAt(reply.get(), 36));
}
