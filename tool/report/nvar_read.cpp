#include "report/nvar_read.h"

#include <algorithm>
#include <cstring>

#include "console/messages.h"
#include "console/output.h"
#include "engine/client_exchange.h"
#include "engine/general_client.h"
#include "report/fw_status.h"
#include "report/version_getters.h"

namespace {

struct ResultCode {
  std::uint8_t engine;
  int code;
};
// The engine's file statuses; every other one is a general error.
constexpr ResultCode kResultCodes[] = {{0, 0}, {2, 508}, {3, 509}, {5, 511}, {7, 513}, {11, 517}, {22, 528}};

[[nodiscard]] int MapResult(std::uint8_t engine) {
  for (const ResultCode& r : kResultCodes) {
    if (r.engine == engine) return r.code;
  }
  return kErrNvarGeneral;
}

WdxConnection& NvarConnection() {
  static WdxConnection connection;
  return connection;
}

void PrintFailure(int code, const char* name) {
  PrintMessage(kLevelError, "\nError %d: ", code);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  PrintMessage(kLevelError, GetMessageText(code), name);
#pragma GCC diagnostic pop
}

}  // namespace

int ReadNvarVariable(const NvarEntry* entry, std::uint8_t* reply, int print, int* result,
                     std::uint32_t* value_length) {
  if (entry == nullptr || reply == nullptr || result == nullptr || value_length == nullptr) {
    if (print != 0) {
      PrintMessage(kLevelError, "\nError %d: ", kErrWdxOutOfMemory);
      PrintMessage(kLevelError, "%s\n", GetMessageText(kErrWdxOutOfMemory));
      return kErrWdxOutOfMemory;
    }
    return kErrMissingArgument;
  }
  *value_length = 0;
  *result = kErrNvarGeneral;
  const int functional = CheckEngineFunctional();
  if (functional != 0) {
    PrintMessage(kLevelNormal, "The Warden is not in a functional state.  Cannot read NVAR. \n");
    *result = functional;
    return functional;
  }
  const bool hashed = (entry->flags & kNvarHashed) != 0;
  const bool item = (entry->flags & kNvarItemHeader) != 0;
  const std::uint32_t size = (hashed ? kNvarHashSize : entry->size) + (item ? kNvarItemHeaderSize : 0);
  FileReadRequest request;
  const int built = BuildFileReadRequest(entry->path, entry->offset, size, hashed ? kFileFormHashed : kFileFormContents,
                                         &request);
  if (built != 0) {
    *result = built;
    return built;
  }
  WdxReply received;
  const int exchanged = ClientExchange(kGeneralClientGuid, NvarConnection(), request.bytes, sizeof(request.bytes),
                                       kFileReplyDataAt, kErrGeneralClient, received);
  if (exchanged != 0) {
    // The error printed last is the code returned.
    *result = exchanged == kErrWdxInternal || exchanged == kErrWdxOutOfMemory ? exchanged : kErrGeneralClient;
    return *result;
  }
  // Only what was received and what the buffer holds is kept.
  std::memset(reply, 0, kNvarReplySize);
  const std::uint32_t kept = std::min<std::uint32_t>(received.received(), kNvarReplySize);
  std::memcpy(reply, received.bytes(), kept);

  const FileReplyHeader header = ParseFileReplyHeader(reply);
  *result = kept >= 4 && AnswersFileRead(header) ? MapResult(header.result) : kErrNvarGeneral;
  std::uint32_t length = kept > kFileReplyDataAt ? kept - static_cast<std::uint32_t>(kFileReplyDataAt) : 0;
  length = std::min<std::uint32_t>(length, header.length);
  if (item) length = length >= kNvarItemHeaderSize ? length - kNvarItemHeaderSize : 0;
  *value_length = length;
  return *result;
}

int ShowNvarVariable(const char* name, NvarResult* record, int print) {
  if (name == nullptr || record == nullptr) return kErrMissingArgument;
  NvarEntry entry{};
  std::uint8_t reply[kNvarReplySize] = {};
  PrintMessage(kLevelVerbose, "\nRetrieving Variable \"%s\" \n", name);
  int code = 0;
  if (FindNvarEntry(name, &entry) != 0) {
    PrintMessage(kLevelVerbose, "Invalid variable name %s!\n", name);
    code = kErrNvarFailed;
  } else if (entry.display_mask == 0) {
    code = kErrNvarHidden;
  } else {
    int result = 0;
    std::uint32_t length = 0;
    code = ReadNvarVariable(&entry, reply, print, &result, &length);
    if (code == 0) {
      // The profile handler reads the variables it combines through this reader.
      SetNvarQuery(QueryNvarVariable);
      int shown = kNvarBadArguments;
      if (entry.handler == nullptr) {
        shown = kNvarBadArguments;
      } else if ((entry.flags & kNvarItemHeader) == 0) {
        shown = entry.handler(&entry, reply + kFileReplyDataAt, length, kNvarStore, record, 0);
      } else {
        const std::uint8_t* header = reply + kFileReplyDataAt;
        const std::uint32_t id = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
        const std::uint32_t item_length = header[7];
        if (id != entry.item_id) {
          shown = kNvarNothingDone;
        } else if (item_length < entry.size || length < entry.size) {
          // The item must hold the value, and the reply must have brought it.
          PrintMessage(kLevelVerbose, "Unexpected variable data size %d expected size at least %d\n",
                       static_cast<int>(std::min(item_length, length)), static_cast<int>(entry.size));
          shown = kNvarBadArguments;
        } else {
          shown = entry.handler(&entry, header + kNvarItemHeaderSize, entry.size, kNvarStore, record, 0);
        }
      }
      code = shown == kNvarNothingDone || shown == kNvarPrinted || shown == kNvarStored ? 0 : kErrNvarFailed;
    }
  }
  if (code != 0 && print != 0) {
    const char* shown_name = entry.display_name[0] != '\0' ? entry.display_name : entry.short_name;
    if (shown_name[0] == '\0') shown_name = name;
    // The failure's text names the variable; the code returned is the one printed.
    code = code == kErrNvarHidden ? kErrNvarHidden : kErrNvarFailed;
    PrintFailure(code, code == kErrNvarHidden ? name : shown_name);
  }
  return code;
}

int QueryNvarVariable(const char* name, std::uint8_t* output, std::uint32_t count) {
  if (name == nullptr || output == nullptr) return kErrMissingArgument;
  NvarEntry entry{};
  std::uint8_t reply[kNvarReplySize] = {};
  PrintMessage(kLevelVerbose, "\nRetrieving Variable \"%s\" \n", name);
  std::uint32_t length = 0;
  if (FindNvarEntry(name, &entry) != 0) {
    PrintMessage(kLevelVerbose, "Invalid variable name %s!\n", name);
    PrintFailure(kErrNvarLookup, name);
  } else {
    int result = 0;
    const int code = ReadNvarVariable(&entry, reply, 1, &result, &length);
    if (length != 0) {
      if (code == 0) {
        if (count != 0) {
          std::memset(output, 0, count);
          std::memcpy(output, reply + kFileReplyDataAt, std::min<std::uint32_t>(count, length));
        }
        return 0;
      }
      PrintFailure(kErrNvarFailed, name);
      return kErrNvarFailed;
    }
  }
  PrintMessage(kLevelVerbose, "\nVariable: \"%s\" not found\n", name);
  PrintMessage(kLevelVerbose, "\nError %d: ", kErrNvarEmpty);
  PrintMessage(kLevelVerbose, "%s\n", GetMessageText(kErrNvarEmpty));
  PrintFailure(kErrNvarFailed, name);
  // The last error printed at level 3 is the one returned.
  return kErrNvarFailed;
}
