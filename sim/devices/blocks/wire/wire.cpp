#include "sim/devices/blocks/wire/wire.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::size_t kTypeOffset = 12;  // after the destination and source addresses

}  // namespace

WireEnd Wire::end() const { return plugged && plugged() ? WireEnd::kPlug : peer.end; }

bool Wire::LoopedBack() const {
  return (loopback && loopback() != WireLoopback::kNone) || (plugged && plugged());
}

void Wire::Send(std::span<const std::uint8_t> bytes) {
  ++frames_sent;
  const WireLoopback in_force = loopback ? loopback() : WireLoopback::kNone;
  const WireEnd far_end = end();
  WireRoute route = WireRoute::kLost;
  switch (in_force) {
    case WireLoopback::kMac: route = WireRoute::kMacLoopback; break;
    case WireLoopback::kTransceiver: route = WireRoute::kTransceiverLoopback; break;
    case WireLoopback::kPhy: route = WireRoute::kPhyLoopback; break;
    case WireLoopback::kNone:
      route = far_end == WireEnd::kPlug ? WireRoute::kPlug : far_end == WireEnd::kEcho ? WireRoute::kEcho : WireRoute::kLost;
      break;
  }
  if (sent.logging) sent.push_back({std::vector<std::uint8_t>(bytes.begin(), bytes.end()), route});
  if (route == WireRoute::kLost) {
    ++frames_lost;
    return;
  }
  if (route != WireRoute::kEcho || (!peer.crc_errors && !peer.vlan)) {
    Deliver({bytes, false});
    return;
  }
  // The peer changes what it sends back: a tag of its own, a bad check sequence.
  echo_.assign(bytes.begin(), bytes.end());
  if (peer.vlan && echo_.size() >= kTypeOffset) {
    const bool tagged = echo_.size() >= kTypeOffset + 4 && echo_[kTypeOffset] == (kVlanType >> 8) &&
                        echo_[kTypeOffset + 1] == (kVlanType & 0xFF);
    if (!tagged) {
      const std::uint8_t type[2] = {kVlanType >> 8, kVlanType & 0xFF};
      echo_.insert(echo_.begin() + kTypeOffset, {type[0], type[1], 0, 0});
    }
    echo_[kTypeOffset + 2] = static_cast<std::uint8_t>(*peer.vlan >> 8);
    echo_[kTypeOffset + 3] = static_cast<std::uint8_t>(*peer.vlan);
  }
  Deliver({echo_, peer.crc_errors});
}

void Wire::Inject(const WireFrame& frame) {
  if (LoopedBack()) {
    ++frames_lost;
    return;
  }
  Deliver(frame);
}

void Wire::Deliver(const WireFrame& frame) {
  if (receive) receive(frame);
}

}  // namespace sim
