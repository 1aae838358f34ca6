#include "engine/general_client.h"

#include <algorithm>
#include <cstring>

#include "console/messages.h"
#include "console/output.h"
#include "engine/client_exchange.h"
#include "report/version_getters.h"

namespace {

constexpr std::size_t kPathAt = 4;
constexpr std::size_t kOffsetAt = 68;
constexpr std::size_t kCountAt = 72;
constexpr std::size_t kFormAt = 76;

// Engine results with a meaning of their own.
constexpr std::uint8_t kFwStatusFive = 5;
constexpr std::uint8_t kQuietResults[] = {11, 15, 16, 23};

void PutU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One byte of a fuse file, copied out through the bounded copy.
[[nodiscard]] int ReadFpfByte(const char* path, std::uint8_t* byte) {
  std::uint8_t reply[kFileReplyBufferSize];
  const int result = ReadFpfFile(path, reply, 1);
  if (result != 0) return result;
  return CopyBytes(byte, 1, reply + kFileReplyDataAt, 1) == 0 ? 0 : kErrMemCopy;
}

[[nodiscard]] int ReadFpfBit(const char* path, std::uint8_t* bit) {
  if (bit == nullptr) return kErrMissingArgument;
  std::uint8_t byte = 0;
  const int result = ReadFpfByte(path, &byte);
  if (result == 0) *bit = byte & 0x01;
  return result;
}

}  // namespace

int BuildFileReadRequest(const char* path, std::uint32_t offset, std::uint32_t count, std::uint8_t form,
                         FileReadRequest* request) {
  if (path == nullptr || request == nullptr) return kErrMissingArgument;
  std::memset(request->bytes, 0, sizeof(request->bytes));
  PutU32(request->bytes, GeneralClientHeader(kFileGroup, kFileReadCommand));
  const int copied = CopyString(reinterpret_cast<char*>(request->bytes + kPathAt), kFilePathRoom, path);
  if (copied != 0) return copied;
  PutU32(request->bytes + kOffsetAt, offset);
  PutU32(request->bytes + kCountAt, count);
  request->bytes[kFormAt] = form;
  return 0;
}

FileReplyHeader ParseFileReplyHeader(const std::uint8_t* reply) {
  FileReplyHeader header{};
  header.group = reply[0];
  header.command = reply[1] & 0x7F;
  header.response = (reply[1] & 0x80) != 0;
  header.result = reply[3];
  header.length = static_cast<std::uint16_t>(reply[4] | reply[5] << 8);
  return header;
}

bool AnswersFileRead(const FileReplyHeader& header) {
  return header.response && header.group == kFileGroup && header.command == kFileReadCommand;
}

int ReadFpfFile(const char* path, std::uint8_t* reply, std::uint32_t size) {
  if (path == nullptr || reply == nullptr) return kErrMissingArgument;
  FileReadRequest request;
  if (BuildFileReadRequest(path, 0, size, kFileFormContents, &request) != 0) {
    ReportClientError(kErrUnexpected);
    return kErrUnexpected;
  }
  // The reply is received whole, in a buffer of the client's maximum message
  // length, and only what fits the caller's buffer is kept.
  WdxReply received;
  const std::uint32_t least = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      std::uint64_t{kFileReplyDataAt} + size, 0xFFFFFFFFu));
  const int exchanged = ClientExchange(kGeneralClientGuid, GeneralClientConnection(), request.bytes,
                                       sizeof(request.bytes), least, kErrFpfClient, received);
  if (exchanged != 0) {
    // The error printed last is the code returned.
    return exchanged == kErrWdxInternal || exchanged == kErrWdxOutOfMemory ? exchanged : kErrFpfClient;
  }
  std::memset(reply, 0, kFileReplyBufferSize);
  std::memcpy(reply, received.bytes(), std::min<std::size_t>(received.received(), kFileReplyBufferSize));

  // Without the result byte there is no answer to act on.
  if (received.received() < 4) return CheckReplyReaches(received, 4);
  const std::uint8_t result = ParseFileReplyHeader(reply).result;
  if (result == 0) {
    // A reply cut before the data's end would read as zero fuses.
    return CheckReplyReaches(received, least);
  }
  if (result == kFwStatusFive) {
    PrintMessage(kLevelVerbose, "FW returned status: 0x%X\n", static_cast<unsigned>(result));
    return kErrFwStatusFive;
  }
  if (std::find(std::begin(kQuietResults), std::end(kQuietResults), result) == std::end(kQuietResults)) {
    PrintMessage(kLevelVerbose, "FW returned status: 0x%X\n", static_cast<unsigned>(result));
  }
  return result;
}

int ReadFpfLockboxEnabled(std::uint8_t* enabled) { return ReadFpfBit("/fpf/LockboxEnabled", enabled); }

int ReadFpfLockboxOverride(std::uint8_t* override_enforced) {
  return ReadFpfBit("/fpf/LockboxOwr", override_enforced);
}

int ReadFpfEnforcementPolicy(std::uint8_t* policy) {
  if (policy == nullptr) return kErrMissingArgument;
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  const int first = ReadFpfByte("/fpf/Enf0", &low);
  const int second = ReadFpfByte("/fpf/Enf1", &high);
  if (first != 0) return first;
  if (second != 0) return second;
  *policy = static_cast<std::uint8_t>(low | high << 1);
  return 0;
}
