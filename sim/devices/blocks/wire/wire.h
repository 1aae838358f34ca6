// Where a port's transmitted frames go and where its received frames come
// from: back inside the controller (a loopback the family says is in
// force), into a plug that sends them straight back, or to a peer at the
// far end that is absent (the frame is lost) or echoes each frame, perhaps
// with a bad check sequence or a VLAN tag. A test may also put a frame on
// the wire from the far end, and reads what the port sent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/event_log.h"

namespace sim {

// A frame as it crosses the wire: its bytes from the destination address
// on, without the frame check sequence, and whether that check sequence is
// bad.
struct WireFrame {
  std::span<const std::uint8_t> bytes;
  bool crc_error = false;
};

// The loopbacks a controller may have in force, from the MAC outwards.
enum class WireLoopback : std::uint8_t { kNone, kMac, kTransceiver, kPhy };

// What is at the far end of the cable.
enum class WireEnd : std::uint8_t {
  kNone,  // nothing: a frame sent is lost
  kPlug,  // a loopback plug: every frame comes straight back
  kEcho,  // a peer that sends every frame back
};

struct WirePeer {
  WireEnd end = WireEnd::kNone;
  bool crc_errors = false;             // an echo comes back with a bad check sequence
  std::optional<std::uint16_t> vlan = std::nullopt;  // an echo comes back tagged with this (802.1Q, replacing a tag it had)
  bool operator==(const WirePeer&) const = default;
};

// Where a frame the port sent went.
enum class WireRoute : std::uint8_t { kMacLoopback, kTransceiverLoopback, kPhyLoopback, kPlug, kEcho, kLost };

struct SentFrame {
  std::vector<std::uint8_t> bytes;
  WireRoute route;
  bool operator==(const SentFrame&) const = default;
};

class Wire {
 public:
  static constexpr std::uint16_t kVlanType = 0x8100;  // the 802.1Q tag's type

  // The loopback in force at each frame (the family's registers say); none
  // set: no loopback.
  std::function<WireLoopback()> loopback;
  // Whether the controller makes itself a plug at the far end (an external
  // loopback its registers hold), in place of `peer` while it answers true;
  // none set: never.
  std::function<bool()> plugged;
  // What is at the far end now: a plug while `plugged` says so, else the peer's.
  WireEnd end() const;
  // A loopback in force or a plug: the port is its own partner, so its link is up.
  bool LoopedBack() const;
  // The port's receive side: each frame that comes in.
  std::function<void(const WireFrame&)> receive;
  WirePeer peer;

  // A frame the port transmits: into the loopback in force, else onto the
  // wire.
  void Send(std::span<const std::uint8_t> bytes);
  // A frame from the far end (a test playing the peer): it reaches the
  // port's receive side unless a loopback or its own plug holds the port
  // off the wire.
  void Inject(const WireFrame& frame);

  // Every frame the port sent, with where it went (`logging` off: none kept).
  EventLog<SentFrame> sent;
  std::uint64_t frames_sent = 0;
  std::uint64_t frames_lost = 0;  // sent with nothing at the far end, or injected while looped back

 private:
  void Deliver(const WireFrame& frame);
  std::vector<std::uint8_t> echo_;  // an echo being changed on its way back
};

}  // namespace sim
