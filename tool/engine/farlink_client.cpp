#include "engine/farlink_client.h"

#include <cstring>

#include "console/messages.h"
#include "engine/client_exchange.h"
#include "engine/fwu_client.h"
#include "report/capability_words.h"

namespace {

constexpr std::uint32_t kInterfaceLeast = 36;
constexpr std::uint32_t kWordLeast = 20;
constexpr std::uint32_t kUuidLeast = 32;
constexpr std::uint32_t kIpv6Least = 212;
constexpr std::uint32_t kIpv6CountOffset = 154;
constexpr std::uint32_t kWiredIndex = 0;
constexpr std::uint32_t kWirelessIndex = 1;

// The requests of this client share one connection record.
WdxConnection gConnection;

std::uint32_t InterfaceIndex(std::uint32_t wired) { return wired != 0 ? kWiredIndex : kWirelessIndex; }

int Exchange(std::uint32_t command, const std::uint32_t* index, std::uint32_t least, WdxReply& reply) {
  return FarlinkExchange(gConnection, command, index, index != nullptr ? 4 : 0, least, reply);
}

// Commands whose reply carries one word: stored only on status 0.
int GetWord(std::uint32_t command, const std::uint32_t* index, std::uint32_t least, std::uint32_t offset,
            std::uint32_t* word) {
  if (word == nullptr) return kErrMissingArgument;
  WdxReply reply;
  const int result = Exchange(command, index, least, reply);
  if (result != 0) return result;
  const std::uint32_t status = reply.U32(kFarlinkStatusOffset);
  if (status != 0) return static_cast<int>(status);
  *word = reply.U32(offset);
  return 0;
}

// Presence and IPv6 queries ask only a platform that has Farlink.
int MayAsk(bool& ask) {
  ask = false;
  if (FwFeatureInfoLoaded != 1) return kErrPlatInfo;
  ask = HasFarlink();
  return 0;
}

int IsPresent(std::uint32_t index, std::uint32_t* present) {
  if (present == nullptr) return kErrMissingArgument;
  *present = 0;
  bool ask = false;
  int result = MayAsk(ask);
  if (!ask) return result;
  WdxReply reply;
  result = Exchange(kFarlinkGetInterfaceSettings, &index, kInterfaceLeast, reply);
  if (result != 0) return result;
  *present = reply.U32(kFarlinkStatusOffset) != kFarlinkStatusNoInterface ? 1 : 0;
  return 0;
}

int GetIpv6(std::uint32_t index, std::uint32_t* present, std::uint32_t* count) {
  if (present == nullptr || count == nullptr) return kErrMissingArgument;
  *present = 0;
  *count = 0;
  bool ask = false;
  int result = MayAsk(ask);
  if (!ask) return result;
  WdxReply reply;
  result = Exchange(kFarlinkGetIpv6Settings, &index, kIpv6Least, reply);
  if (result != 0) return result;
  // IPv6 switched off (2500) still means the interface is there.
  *present = reply.U32(kFarlinkStatusOffset) != kFarlinkStatusNoInterface ? 1 : 0;
  *count = reply.U32(kIpv6CountOffset);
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

int GetFarlinkMacAddress(std::uint8_t* mac, std::uint32_t wired) {
  if (mac == nullptr) return kErrMissingArgument;
  const std::uint32_t index = InterfaceIndex(wired);
  WdxReply reply;
  const int result = Exchange(kFarlinkGetInterfaceSettings, &index, kInterfaceLeast, reply);
  if (result != 0) return result;
  const std::uint32_t status = reply.U32(kFarlinkStatusOffset);
  if (status != 0) return static_cast<int>(status);
  return CopyBytes(mac, 6, reply.bytes() + 30, 6);
}

int GetFarlinkIpv4Address(std::uint32_t* address, std::uint32_t wired) {
  const std::uint32_t index = InterfaceIndex(wired);
  return GetWord(kFarlinkGetInterfaceSettings, &index, kInterfaceLeast, 20, address);
}

int GetFarlinkConfigState(std::uint32_t* state) {
  return GetWord(kFarlinkGetConfigState, nullptr, kWordLeast, 16, state);
}

int GetFarlinkProvisioningMode(std::uint32_t* mode) {
  return GetWord(kFarlinkGetProvisioningMode, nullptr, kWordLeast, 16, mode);
}

int GetFarlinkSystemUuid(std::uint8_t* uuid) {
  if (uuid == nullptr) return kErrMissingArgument;
  WdxReply reply;
  const int result = Exchange(kFarlinkGetSystemUuid, nullptr, kUuidLeast, reply);
  if (result != 0) return result;
  return CopyBytes(uuid, 16, reply.bytes() + 16, 16);
}

int IsFarlinkWiredPresent(std::uint32_t* present) { return IsPresent(kWiredIndex, present); }
int IsFarlinkWirelessPresent(std::uint32_t* present) { return IsPresent(kWirelessIndex, present); }
int GetFarlinkWiredIpv6(std::uint32_t* present, std::uint32_t* count) { return GetIpv6(kWiredIndex, present, count); }
int GetFarlinkWirelessIpv6(std::uint32_t* present, std::uint32_t* count) {
  return GetIpv6(kWirelessIndex, present, count);
}

void ResetFarlinkClient() { gConnection = WdxConnection{}; }
