// The wire block on its own: a plug the controller makes of itself stands
// in for the peer (frames come straight back, none comes in from the far
// end), and either it or a loopback in force is what puts the port's link
// up with itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/devices/blocks/wire/wire.h"

namespace {

using sim::Wire;
using sim::WireEnd;
using sim::WireLoopback;
using sim::WireRoute;

TEST(SimWire, ItsOwnPlugStandsInForThePeerWhileItIsIn) {
  const struct Case {
    const char* name;
    WireLoopback loopback;
    bool plugged;
    WireEnd peer;
    WireEnd end;
    WireRoute route;
    bool looped_back;
    bool injected_arrives;
  } kCases[] = {
      {"nothing", WireLoopback::kNone, false, WireEnd::kNone, WireEnd::kNone, WireRoute::kLost, false, true},
      {"an echoing peer", WireLoopback::kNone, false, WireEnd::kEcho, WireEnd::kEcho, WireRoute::kEcho, false, true},
      {"its own plug over the peer", WireLoopback::kNone, true, WireEnd::kEcho, WireEnd::kPlug, WireRoute::kPlug, true,
       false},
      {"a loopback before its plug", WireLoopback::kTransceiver, true, WireEnd::kNone, WireEnd::kPlug,
       WireRoute::kTransceiverLoopback, true, false},
  };
  const std::vector<std::uint8_t> frame(60, 0x5A);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Wire wire;
    wire.peer.end = c.peer;
    wire.loopback = [&c] { return c.loopback; };
    wire.plugged = [&c] { return c.plugged; };
    int received = 0;
    wire.receive = [&received](const sim::WireFrame&) { ++received; };
    EXPECT_EQ(wire.end(), c.end);
    EXPECT_EQ(wire.LoopedBack(), c.looped_back);
    wire.Send(frame);
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].route, c.route);
    const int back = received;
    wire.Inject({.bytes = frame});
    EXPECT_EQ(received - back, c.injected_arrives ? 1 : 0);
  }
  Wire plain;  // no switches set: the peer's end, nothing looped
  EXPECT_EQ(plain.end(), WireEnd::kNone);
  EXPECT_FALSE(plain.LoopedBack());
}

}  // namespace
