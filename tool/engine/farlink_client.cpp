#include "engine/farlink_client.h"

#include <cstring>

#include "console/messages.h"
#include "engine/client_exchange.h"
#include "engine/fwu_client.h"

namespace {

constexpr std::uint32_t kInterfaceLeast = 36;
constexpr std::uint32_t kWordLeast = 20;
constexpr std::uint32_t kUuidLeast = 32;
constexpr std::uint32_t kWiredIndex = 0;
constexpr std::uint32_t kWirelessIndex = 1;

// The requests of this client share one connection record.
WdxConnection gConnection;

std::uint32_t InterfaceIndex(std::uint32_t wired) { return wired != 0 ? kWiredIndex : kWirelessIndex; }

[[nodiscard]] int Exchange(std::uint32_t command, const std::uint32_t* index, std::uint32_t least, WdxReply& reply) {
  return FarlinkExchange(gConnection, command, index, index != nullptr ? 4 : 0, least, reply);
}

// The reply's status, given back when it is not 0; then the value at
// [offset, offset + width) must have arrived.
[[nodiscard]] int TakeStatus(const WdxReply& reply, std::uint32_t offset, std::uint32_t width, std::uint32_t* status) {
  int result = CheckReplyReaches(reply, kFarlinkStatusOffset + 4);
  if (result != 0) return result;
  const std::uint32_t engine = reply.U32(kFarlinkStatusOffset);
  if (status != nullptr) *status = engine;
  if (engine != 0) return static_cast<int>(engine);
  return CheckReplyReaches(reply, offset + width);
}

// Commands whose reply carries one word: stored only on status 0.
[[nodiscard]] int GetWord(std::uint32_t command, const std::uint32_t* index, std::uint32_t least, std::uint32_t offset,
                          std::uint32_t* word, std::uint32_t* status) {
  if (word == nullptr) return kErrMissingArgument;
  if (status != nullptr) *status = 0;
  WdxReply reply;
  int result = Exchange(command, index, least, reply);
  if (result != 0) return result;
  result = TakeStatus(reply, offset, 4, status);
  if (result != 0) return result;
  *word = reply.U32(offset);
  return 0;
}

// Presence and IPv6 queries ask only a platform that has Farlink. Their
// flag comes from the reply's status, so a reply cut before it is no answer.
[[nodiscard]] int MayAsk(bool words_loaded, bool& ask) {
  ask = false;
  if (!words_loaded) return kErrPlatInfo;
  ask = HasFarlink();
  return 0;
}

[[nodiscard]] int IsPresent(std::uint32_t index, std::uint32_t* present, bool words_loaded) {
  if (present == nullptr) return kErrMissingArgument;
  *present = 0;
  bool ask = false;
  int result = MayAsk(words_loaded, ask);
  if (!ask) return result;
  WdxReply reply;
  result = Exchange(kFarlinkGetInterfaceSettings, &index, kInterfaceLeast, reply);
  if (result != 0) return result;
  result = CheckReplyReaches(reply, kFarlinkStatusOffset + 4);
  if (result != 0) return result;
  *present = reply.U32(kFarlinkStatusOffset) != kFarlinkStatusNoInterface ? 1 : 0;
  return 0;
}

[[nodiscard]] int GetIpv6(std::uint32_t index, std::uint32_t* present, std::uint32_t* count, bool words_loaded) {
  if (present == nullptr || count == nullptr) return kErrMissingArgument;
  *present = 0;
  *count = 0;
  bool ask = false;
  int result = MayAsk(words_loaded, ask);
  if (!ask) return result;
  WdxReply reply;
  result = Exchange(kFarlinkGetIpv6Settings, &index, kFarlinkIpv6Least, reply);
  if (result != 0) return result;
  result = CheckReplyReaches(reply, kFarlinkStatusOffset + 4);
  if (result != 0) return result;
  // IPv6 switched off (2500) still means the interface is there.
  *present = reply.U32(kFarlinkStatusOffset) != kFarlinkStatusNoInterface ? 1 : 0;
  *count = reply.U32(kFarlinkIpv6CountOffset);
  return 0;
}

}  // namespace

int FarlinkExchange(WdxConnection& connection, std::uint32_t command, const void* payload,
                    std::uint32_t payload_length, std::uint32_t least_length, WdxReply& reply) {
  std::uint8_t request[kFarlinkHeaderSize + 16] = {1, 1, 0, 0};
  if (payload_length > sizeof(request) - kFarlinkHeaderSize) return kErrMissingArgument;
  std::memcpy(request + 4, &command, 4);
  std::memcpy(request + 8, &payload_length, 4);
  if (payload_length != 0) std::memcpy(request + kFarlinkHeaderSize, payload, payload_length);
  return ClientExchange(kFarlinkClientGuid, connection, request, kFarlinkHeaderSize + payload_length, least_length,
                        kErrFarlinkClient, reply);
}

bool HasFarlink() { return (FwCapabilities & 0x5) == 0x5; }

int GetFarlinkMacAddress(std::uint8_t* mac, std::uint32_t wired, std::uint32_t* status) {
  if (mac == nullptr) return kErrMissingArgument;
  if (status != nullptr) *status = 0;
  const std::uint32_t index = InterfaceIndex(wired);
  WdxReply reply;
  int result = Exchange(kFarlinkGetInterfaceSettings, &index, kInterfaceLeast, reply);
  if (result != 0) return result;
  result = TakeStatus(reply, 30, 6, status);
  if (result != 0) return result;
  return CopyBytes(mac, 6, reply.bytes() + 30, 6);
}

int GetFarlinkIpv4Address(std::uint32_t* address, std::uint32_t wired, std::uint32_t* status) {
  const std::uint32_t index = InterfaceIndex(wired);
  return GetWord(kFarlinkGetInterfaceSettings, &index, kInterfaceLeast, 20, address, status);
}

int GetFarlinkConfigState(std::uint32_t* state, std::uint32_t* status) {
  return GetWord(kFarlinkGetConfigState, nullptr, kWordLeast, 16, state, status);
}

int GetFarlinkProvisioningMode(std::uint32_t* mode, std::uint32_t* status) {
  return GetWord(kFarlinkGetProvisioningMode, nullptr, kWordLeast, 16, mode, status);
}

// A refused query carries no UUID: the bytes behind the status are not one.
int GetFarlinkSystemUuid(std::uint8_t* uuid, std::uint32_t* status) {
  if (uuid == nullptr) return kErrMissingArgument;
  if (status != nullptr) *status = 0;
  WdxReply reply;
  int result = Exchange(kFarlinkGetSystemUuid, nullptr, kUuidLeast, reply);
  if (result != 0) return result;
  result = TakeStatus(reply, 16, 16, status);
  if (result != 0) return result;
  return CopyBytes(uuid, 16, reply.bytes() + 16, 16);
}

int IsFarlinkWiredPresent(std::uint32_t* present, bool words_loaded) {
  return IsPresent(kWiredIndex, present, words_loaded);
}
int IsFarlinkWirelessPresent(std::uint32_t* present, bool words_loaded) {
  return IsPresent(kWirelessIndex, present, words_loaded);
}
int GetFarlinkWiredIpv6(std::uint32_t* present, std::uint32_t* count, bool words_loaded) {
  return GetIpv6(kWiredIndex, present, count, words_loaded);
}
int GetFarlinkWirelessIpv6(std::uint32_t* present, std::uint32_t* count, bool words_loaded) {
  return GetIpv6(kWirelessIndex, present, count, words_loaded);
}

void ResetFarlinkClient() { gConnection = WdxConnection{}; }
