// The 40-gigabit model's queue path as software drives it: the enables
// follow their requests after the enable delay (or never); the kind's
// `queues` and `wire` keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "sim/devices/lan40g/lan40g.h"
#include "sim/machine.h"

namespace {

using namespace sim::lan40g;
using sim::Lan40g;

// A model off the machine, its registers reached directly.
class SimLan40gRings : public testing::Test {
 public:  // the cases' set-ups reach the fixture
  void SetUp() override {
    nic_.emplace(clock_);
    nic_->SetLogging(false);
  }

  Lan40g& nic() { return *nic_; }
  void Write(std::uint32_t offset, std::uint32_t value) { nic_->registers.Write(offset, value, 4); }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic_->registers.Read(offset, 4)); }
  void Wait(std::uint64_t us) { clock_.AdvanceTo(clock_.Now() + us * 1000); }

  sim::Clock clock_;
  std::optional<Lan40g> nic_;
};

// Bit 2 follows bit 0 after the enable delay; under the faults it never
// does; a queue that is not up sends nothing.
TEST_F(SimLan40gRings, TheEnableStatusFollowsTheRequestAfterTheDelayOrNever) {
  struct Case {
    const char* name;
    bool never_enables, never_disables;
    std::uint32_t up, down;  // the status bit after the delay
  } const kCases[] = {
      {"sound", false, false, kQueueStatus, 0},
      {"never enables", true, false, 0, 0},
      {"never disables", false, true, kQueueStatus, kQueueStatus},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    nic().timings.queue_enable_never = c.never_enables;
    nic().timings.queue_disable_never = c.never_disables;
    const std::uint32_t delay = nic().timings.queue_enable_us;
    ASSERT_GT(delay, 0u);
    for (const std::uint32_t offset : {TransmitEnable(1), ReceiveEnable(0)}) {
      Write(offset, kQueueRequest | kQueueStatus);  // software cannot set the status
      EXPECT_EQ(Read(offset), kQueueRequest);
      Wait(delay);
      EXPECT_EQ(Read(offset), kQueueRequest | c.up);
      Write(offset, 0);
      Wait(delay - 1);
      EXPECT_EQ(Read(offset), c.up) << "not yet";
      Wait(1);
      EXPECT_EQ(Read(offset), c.down);
    }
  }
}

std::string Adapter(const std::string& keys) {
  return "[[adapter]]\nbus = 2\ndevice = 0\nfunction = 0\nmodel = \"lan40g\"\ndevice_id = 0x5900\n" + keys;
}

// `queues` gives the function's queue count (the capabilities and the
// allocation register follow it), `wire` the far end as every kind reads it.
TEST(SimLan40gRingsKind, QueuesAndWireKeys) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(Adapter("queues = 5\nwire = {peer = \"echo\", crc_errors = true}\n"), "m.toml"), "");
  Lan40g& nic = *machine.adapter<Lan40g>(sim::Pci::Key(2, 0, 0));
  EXPECT_EQ(nic.registers.Read(kQueueAllocation, 4), kQueueValid | 4u << 16);
  EXPECT_EQ(nic.queue_count(), 5u);
  for (const sim::Lan40gCapability& cap : nic.firmware().settings.function_caps) {
    if (cap.id == 0x41 || cap.id == 0x42) EXPECT_EQ(cap.number, 5u) << cap.id;
  }
  EXPECT_EQ(nic.wire.peer, (sim::WirePeer{.end = sim::WireEnd::kEcho, .crc_errors = true}));

  struct Case {
    const char* keys;
    const char* error;
  } const kCases[] = {
      {"queues = 0\n", "adapter[0].queues"},
      {"queues = 129\n", "adapter[0].queues"},
      {"wire = \"cable\"\n", "adapter[0].wire"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    sim::Machine refused;
    const std::string error = refused.LoadDescription(Adapter(c.keys), "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
