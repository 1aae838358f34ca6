// The firmware engine: clients by GUID, their rules from request to reply.
#include "sim/standins/engine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "sim/machine.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

std::optional<os::Guid> ParseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place != (text[i] == '-')) return std::nullopt;
    if (dash_place) continue;
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    digits += text[i];
  }
  const auto number = [&digits](std::size_t at, std::size_t count) {
    return std::stoull(digits.substr(at, count), nullptr, 16);
  };
  os::Guid guid{};
  guid.Data1 = static_cast<os::DWORD>(number(0, 8));
  guid.Data2 = static_cast<os::WORD>(number(8, 4));
  guid.Data3 = static_cast<os::WORD>(number(12, 4));
  for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = static_cast<os::BYTE>(number(16 + 2 * i, 2));
  return guid;
}

std::string GuidText(const os::Guid& guid) {
  char text[39];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

Reply& Reply::Put(std::size_t offset, std::uint64_t value, std::size_t width) {
  if (bytes_.size() < offset + width) bytes_.resize(offset + width, 0);
  for (std::size_t i = 0; i < width; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return *this;
}

Reply& Reply::Text(std::size_t offset, std::string_view text) {
  if (bytes_.size() < offset + text.size()) bytes_.resize(offset + text.size(), 0);
  std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

Reply& Reply::Raw(std::size_t offset, const Bytes& bytes) {
  if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

Reply& Reply::Size(std::size_t size) {
  bytes_.resize(size, 0);
  return *this;
}

std::uint32_t RequestU32(const Bytes& request, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && offset + i < request.size(); ++i) {
    value |= static_cast<std::uint32_t>(request[offset + i]) << (8 * i);
  }
  return value;
}

EngineClient& EngineClient::On(Bytes prefix, Bytes reply) {
  rules.push_back({std::move(prefix), std::move(reply), nullptr});
  return *this;
}

EngineClient& EngineClient::On(Bytes prefix, EngineHandler handler) {
  rules.push_back({std::move(prefix), {}, std::move(handler)});
  return *this;
}

EngineClient& EngineClient::OnFirst(Bytes prefix, Bytes reply) {
  rules.insert(rules.begin(), {std::move(prefix), std::move(reply), nullptr});
  return *this;
}

EngineClient& Engine::AddClient(const os::Guid& guid, std::uint32_t max_message_length,
                                std::uint8_t protocol_version) {
  EngineClient* client = FindClient(guid);
  if (client == nullptr) client = &clients.emplace_back();
  client->guid = guid;
  client->max_message_length = max_message_length;
  client->protocol_version = protocol_version;
  return *client;
}

EngineClient* Engine::FindClient(const os::Guid& guid) {
  const auto found =
      std::find_if(clients.begin(), clients.end(), [&guid](const EngineClient& c) { return c.guid == guid; });
  return found == clients.end() ? nullptr : &*found;
}

std::optional<Bytes> Engine::Answer(EngineClient& client, const Bytes& request) {
  for (const EngineRule& rule : client.rules) {
    if (rule.prefix.size() > request.size() || !std::equal(rule.prefix.begin(), rule.prefix.end(), request.begin())) {
      continue;
    }
    return rule.handler ? rule.handler(request) : rule.reply;
  }
  if (client.files && IsFileRead(request)) return FileReadAnswer(*client.files, request, client.max_message_length);
  if (client.farlink) return FarlinkAnswer(*client.farlink, request);
  if (client.nfc) return NfcAnswer(*client.nfc, request);
  ++client.unanswered;
  return std::nullopt;
}

Bytes Engine::VersionAnswer() const {
  if (version_length == 5) {
    return {static_cast<std::uint8_t>(version[0]), static_cast<std::uint8_t>(version[1]),
            static_cast<std::uint8_t>(version[2]), static_cast<std::uint8_t>(version[3]),
            static_cast<std::uint8_t>(version[3] >> 8)};
  }
  Bytes wide;
  for (std::uint16_t part : version) {
    wide.push_back(static_cast<std::uint8_t>(part));
    wide.push_back(static_cast<std::uint8_t>(part >> 8));
  }
  wide.resize(std::min<std::size_t>(version_length, wide.size()));
  return wide;
}

}  // namespace sim
