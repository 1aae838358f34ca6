// The remote-management client's answers, laid out at their offsets.
#include "sim/standins/engine_farlink.h"

#include <algorithm>

#include "sim/standins/engine.h"

namespace sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kHeader = 12;
constexpr std::size_t kIpv6Count = 154;
constexpr std::size_t kIpv6Records = 158;
constexpr std::size_t kIpv6RecordSize = 54;
constexpr std::size_t kIpv6LeastReply = 212;

// A reply: the header repeated with the reply's payload length, then the status.
Reply Answer(std::uint32_t command, std::size_t size, std::uint32_t status) {
  Reply reply(size);
  reply.U8(0, 1).U8(1, 1).U32(4, command).U32(8, static_cast<std::uint32_t>(size - kHeader)).U32(12, status);
  return reply;
}

// The interface a one-word payload names; null for an index past the two.
const FarlinkInterface* Named(const Farlink& farlink, const Bytes& request) {
  switch (RequestU32(request, kHeader)) {
    case 0: return &farlink.wired;
    case 1: return &farlink.wireless;
    default: return nullptr;
  }
}

Reply InterfaceSettings(const Farlink& farlink, const Bytes& request) {
  const FarlinkInterface* wanted = Named(farlink, request);
  if (wanted == nullptr || !wanted->exists) return Answer(kFarlinkInterfaceSettings, 36, kFarlinkNoInterface);
  Reply reply = Answer(kFarlinkInterfaceSettings, 36, 0);
  reply.U32(16, RequestU32(request, kHeader)).U32(20, wanted->ipv4);
  reply.Raw(30, Bytes(wanted->mac.begin(), wanted->mac.end()));
  return reply;
}

Reply Ipv6Settings(const Farlink& farlink, const Bytes& request) {
  const FarlinkInterface* wanted = Named(farlink, request);
  if (wanted == nullptr || !wanted->exists) return Answer(kFarlinkIpv6Settings, kIpv6LeastReply, kFarlinkNoInterface);
  const std::size_t count = wanted->ipv6.size();
  const std::size_t size = std::max(kIpv6LeastReply, kIpv6Records + count * kIpv6RecordSize);
  Reply reply = Answer(kFarlinkIpv6Settings, size, wanted->ipv6_enabled ? 0 : kFarlinkIpv6Disabled);
  reply.U32(kIpv6Count, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& text = wanted->ipv6[i];
    reply.Text(kIpv6Records + i * kIpv6RecordSize, text.substr(0, kFarlinkIpv6TextRoom - 1));
  }
  return reply;
}

// The payload length each command expects.
struct Command {
  std::uint32_t code;
  std::uint32_t payload;
};
constexpr Command kCommands[] = {
    {kFarlinkInterfaceSettings, 4}, {kFarlinkConfigState, 0},  {kFarlinkProvisioningMode, 0},
    {kFarlinkSystemUuid, 0},        {kFarlinkIpv6Settings, 4}, {kFarlinkPrivacyLevel, 0},
    {kFarlinkLinkState, 16},
};

// The link-state query asks with fifteen zero bytes, then 1.
bool LinkPayloadSound(const Bytes& request) {
  for (std::size_t i = kHeader; i + 1 < request.size(); ++i) {
    if (request[i] != 0) return false;
  }
  return request.back() == 1;
}

}  // namespace

Bytes FarlinkAnswer(const Farlink& farlink, const Bytes& request) {
  const std::uint32_t command = RequestU32(request, 4);
  const std::uint32_t payload = RequestU32(request, 8);
  const auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [command](const Command& c) { return c.code == command; });
  const bool sound = request.size() >= kHeader && request[0] == 1 && request[1] == 1 && known != std::end(kCommands) &&
                     known->payload == payload && request.size() == kHeader + payload &&
                     (command != kFarlinkLinkState || LinkPayloadSound(request));
  if (!sound) return Answer(command, 16, kFarlinkBadRequest);

  Reply reply(0);
  switch (command) {
    case kFarlinkInterfaceSettings:
      reply = InterfaceSettings(farlink, request);
      break;
    case kFarlinkConfigState:
      reply = Answer(command, 20, 0).U32(16, farlink.config_state);
      break;
    case kFarlinkProvisioningMode:
      reply = Answer(command, 20, 0).U32(16, farlink.provisioning_mode);
      break;
    case kFarlinkSystemUuid:
      reply = Answer(command, 32, 0).Raw(16, Bytes(farlink.uuid.begin(), farlink.uuid.end()));
      break;
    case kFarlinkIpv6Settings:
      reply = Ipv6Settings(farlink, request);
      break;
    case kFarlinkPrivacyLevel:
      reply = Answer(command, 20, 0).U32(16, farlink.privacy_level);
      break;
    default:  // link state
      reply = Answer(command, 41, 0).U8(36, farlink.link_up ? 1 : 0);
      break;
  }
  if (const auto forced = farlink.status.find(command); forced != farlink.status.end()) {
    reply.U32(12, forced->second);
  }
  return reply.bytes();
}

}  // namespace sim
