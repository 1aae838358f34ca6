// The engine's NFC client: one 11-byte request (eight zero bytes, the 16-bit
// value 1, then 1) asks the NFC firmware version; the 25-byte reply holds a
// status in byte 1 (0: the version follows) and the version in bytes 12-14.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

constexpr std::size_t kNfcReplySize = 25;
constexpr std::uint8_t kNfcNoVersion = 1;   // the NFC part has no firmware version to give
constexpr std::uint8_t kNfcBadRequest = 2;  // the request is not the version request

struct Nfc {
  bool available = true;  // false: every answer says there is no version
  std::array<std::uint8_t, 3> version{1, 0, 0};
};

// The reply to one request message.
std::vector<std::uint8_t> NfcAnswer(const Nfc& nfc, const std::vector<std::uint8_t>& request);

}  // namespace sim
