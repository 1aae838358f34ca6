#include "report/network_getters.h"

#include <cstring>

#include "console/messages.h"
#include "engine/client_exchange.h"
#include "engine/farlink_client.h"
#include "report/feature_getters.h"
#include "report/getter_values.h"
#include "report/version_getters.h"

namespace {

constexpr int kErrStrCat = 54;

constexpr std::uint32_t kLinkLeast = 41;
constexpr std::uint32_t kPrivacyLeast = 20;
constexpr std::uint32_t kLinkStateOffset = 36;
constexpr std::uint32_t kIpv6RecordsOffset = 158;
constexpr std::uint32_t kIpv6RecordSize = 54;
constexpr std::uint32_t kIpv6TextRoom = 46;

// The getters' own connection to the client, apart from the requests'.
WdxConnection gConnection;

constexpr ValueText kConfigurationStates[] = {{0, "Not Started"}, {1, "In Process"}, {2, "Completed"}};
constexpr ValueText kProvisioningModes[] = {{0, "Unknown"}, {1, "PSK"}, {2, "PKI"}};
constexpr ValueText kPrivacyLevels[] = {{1, "Default"}, {2, "Enhanced"}, {3, "Extreme"}};
constexpr ValueText kIpv6Enablements[] = {{0, "Enabled"}, {kFarlinkStatusIpv6Disabled, "Disabled"}};

// A request of the client failed: an engine refusal is reported as the
// engine's status; a tool error code as itself. The two statuses the tool
// gives a meaning of their own (IPv6 off, no such interface) are expected
// answers and print nothing. The result goes back up.
[[nodiscard]] int ReportRequestFailure(int result, std::uint32_t status) {
  if (status == kFarlinkStatusIpv6Disabled || status == kFarlinkStatusNoInterface) return result;
  if (status != 0) {
    ReportEngineStatus(kErrFarlinkClient, status);
  } else {
    ReportError(result, "");
  }
  return result;
}

// The IPv6 query of one interface; its status and the reply must have come.
[[nodiscard]] int Ipv6Query(std::uint32_t interface_index, WdxReply& reply) {
  int result = FarlinkExchange(gConnection, kFarlinkGetIpv6Settings, &interface_index, sizeof(interface_index),
                               kFarlinkIpv6Least, reply);
  if (result == 0) result = CheckReplyReaches(reply, kFarlinkStatusOffset + 4);
  return result;
}

// Appends `length` characters of `text`, or nothing when they do not fit.
[[nodiscard]] int AppendValue(char* value, const char* text, std::size_t length) {
  const std::size_t used = strnlen(value, kValueBufferSize);
  if (used + length >= kValueBufferSize) {
    ReportError(kErrStrCat, "");
    return kErrStrCat;
  }
  std::memcpy(value + used, text, length);
  value[used + length] = '\0';
  return 0;
}

std::uint32_t WiredFlag(std::uint32_t interface_index) { return interface_index == kWiredInterface ? 1 : 0; }

}  // namespace

int GetLinkStatus(char* value) {
  std::uint8_t payload[16] = {};
  payload[15] = 1;
  WdxReply reply;
  int result = FarlinkExchange(gConnection, kFarlinkGetLinkState, payload, sizeof(payload), kLinkLeast, reply);
  if (result == 0) result = CheckReplyReaches(reply, kLinkStateOffset + 1);
  if (result != 0) return result;
  return WriteFeatureValue(value, reply.U8(kLinkStateOffset) != 0 ? "Link Up" : "Link Down");
}

int GetConfigurationState(char* value) {
  std::uint32_t state = 0, status = 0;
  const int result = GetFarlinkConfigState(&state, &status);
  if (result != 0) return ReportRequestFailure(result, status);
  return WriteFeatureValue(value, TextOf(kConfigurationStates, state, "Unknown"));
}

int GetProvisioningMode(char* value) {
  std::uint32_t mode = 0, status = 0;
  const int result = GetFarlinkProvisioningMode(&mode, &status);
  if (result != 0) return ReportRequestFailure(result, status);
  return WriteFeatureValue(value, TextOf(kProvisioningModes, mode, "None"));
}

int GetPrivacyLevel(char* value) {
  WdxReply reply;
  int result = FarlinkExchange(gConnection, kFarlinkGetPrivacyLevel, nullptr, 0, kPrivacyLeast, reply);
  if (result == 0) result = CheckReplyReaches(reply, 20);
  if (result != 0) return result;
  return WriteFeatureValue(value, TextOf(kPrivacyLevels, reply.U32(16), "Unknown"));
}

int GetSystemUuid(char* value) {
  std::uint8_t uuid[16] = {};
  std::uint32_t status = 0;
  const int result = GetFarlinkSystemUuid(uuid, &status);
  if (result != 0) return ReportRequestFailure(result, status);
  std::uint32_t first = 0;
  std::uint16_t second = 0, third = 0;
  std::memcpy(&first, uuid, 4);
  std::memcpy(&second, uuid + 4, 2);
  std::memcpy(&third, uuid + 6, 2);
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1,
                                       "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", first, second, third,
                                       uuid[8], uuid[9], uuid[10], uuid[11], uuid[12], uuid[13], uuid[14], uuid[15]));
}

int GetIpv4Address(char* value, std::uint32_t interface_index) {
  std::uint32_t address = 0, status = 0;
  const int result = GetFarlinkIpv4Address(&address, WiredFlag(interface_index), &status);
  if (result != 0) return ReportRequestFailure(result, status);
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%d.%d.%d.%d",
                                       static_cast<int>(address >> 24), static_cast<int>((address >> 16) & 0xFF),
                                       static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF)));
}

int GetMacAddress(char* value, std::uint32_t interface_index) {
  std::uint8_t mac[6] = {};
  std::uint32_t status = 0;
  const int result = GetFarlinkMacAddress(mac, WiredFlag(interface_index), &status);
  if (result != 0) return ReportRequestFailure(result, status);
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1,
                                       "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                                       mac[5]));
}

int GetIpv6Enablement(char* value, std::uint32_t interface_index) {
  WdxReply reply;
  const int result = Ipv6Query(interface_index, reply);
  if (result != 0) return result;
  return WriteFeatureValue(value, TextOf(kIpv6Enablements, reply.U32(kFarlinkStatusOffset), "Unsupported"));
}

int GetIpv6Address(char* value, std::uint32_t interface_index) {
  WdxReply reply;
  int result = Ipv6Query(interface_index, reply);
  if (result != 0) return result;
  if (reply.U32(kFarlinkStatusOffset) != 0) return WriteFeatureValue(value, "Unknown");
  result = CheckReplyReaches(reply, kFarlinkIpv6CountOffset + 4);
  if (result != 0) return result;
  // The value is this getter's list alone, whatever the text held before.
  if (value == nullptr) return kErrMissingArgument;
  value[0] = '\0';
  const std::uint32_t count = reply.U32(kFarlinkIpv6CountOffset);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = kIpv6RecordsOffset + static_cast<std::uint64_t>(i) * kIpv6RecordSize;
    if (at + kIpv6RecordSize > reply.received()) break;
    const char* text = reinterpret_cast<const char*>(reply.bytes() + at);
    result = AppendValue(value, text, strnlen(text, kIpv6TextRoom));
    if (result == 0) result = AppendValue(value, "\t", 1);
    if (result != 0) return result;
  }
  return 0;
}

int GetWiredIpv4Address(char* value) { return GetIpv4Address(value, kWiredInterface); }
int GetWirelessIpv4Address(char* value) { return GetIpv4Address(value, kWirelessInterface); }
int GetWiredMacAddress(char* value) { return GetMacAddress(value, kWiredInterface); }
int GetWirelessMacAddress(char* value) { return GetMacAddress(value, kWirelessInterface); }
int GetWiredIpv6Enablement(char* value) { return GetIpv6Enablement(value, kWiredInterface); }
int GetWirelessIpv6Enablement(char* value) { return GetIpv6Enablement(value, kWirelessInterface); }
int GetWiredIpv6Address(char* value) { return GetIpv6Address(value, kWiredInterface); }
int GetWirelessIpv6Address(char* value) { return GetIpv6Address(value, kWirelessInterface); }
