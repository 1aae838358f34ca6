#include "sim/standins/engine_nfc.h"

#include <algorithm>

namespace sim {

std::vector<std::uint8_t> NfcAnswer(const Nfc& nfc, const std::vector<std::uint8_t>& request) {
  static const std::vector<std::uint8_t> kVersionRequest = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
  std::vector<std::uint8_t> reply(kNfcReplySize, 0);
  if (request != kVersionRequest) {
    reply[1] = kNfcBadRequest;
  } else if (!nfc.available) {
    reply[1] = kNfcNoVersion;
  } else {
    std::copy(nfc.version.begin(), nfc.version.end(), reply.begin() + 12);
  }
  return reply;
}

}  // namespace sim
