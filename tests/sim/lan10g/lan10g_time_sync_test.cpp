// The 10-gigabit model's IEEE 1588 clock: velnik's registers and two-word
// adjustment, orvik's one-word adjustment and latch, none on dorran, and
// the `time_sync` key.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/devices/blocks/time_sync/time_sync.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"

namespace sim {
namespace {

std::uint64_t Time(Lan10g& nic) {
  const std::uint64_t low = nic.registers.Read(lan10g::kSystemTimeLow, 4);  // takes both words
  return nic.registers.Read(lan10g::kSystemTimeHigh, 4) << 32 | low;
}

TEST(Lan10gModelTimeSync, ClockOfEachGeneration) {
  Clock clock;
  Lan10g velnik(clock, Lan10gPersonality::kVelnik);
  velnik.registers.Write(lan10g::kTimeIncrement, 0x01000010, 4);  // 16 every 8 ns
  clock.AdvanceTo(800);
  EXPECT_EQ(Time(velnik), 1600u);
  velnik.registers.Write(lan10g::kTimeAdjustLow, 600, 4);
  velnik.registers.Write(lan10g::kTimeAdjustHigh, 0x80000000, 4);  // minus 600, applied with the high word
  EXPECT_EQ(Time(velnik), 1000u);

  Lan10g orvik(clock, Lan10gPersonality::kOrvik);
  orvik.registers.Write(lan10g::kSystemTimeLow, 5000, 4);
  orvik.registers.Write(lan10g::kTimeAdjustLow, 0x80000000 | 1000, 4);  // one word
  (void)orvik.registers.Read(lan10g::kTimeSyncLatch, 4);                // the latch takes the time too
  EXPECT_EQ(orvik.registers.Value(lan10g::kSystemTimeLow), 4000u);

  Lan10g dorran(clock, Lan10gPersonality::kDorran);
  EXPECT_EQ(dorran.time_sync(), nullptr);
  EXPECT_FALSE(dorran.registers.Holds(lan10g::kTxStampControl));
}

TEST(Lan10gKind, TimeSyncKey) {
  const auto adapter = [](int bus, const char* device_id, const std::string& keys) {
    return "[[adapter]]\nbus = " + std::to_string(bus) +
           "\ndevice = 0\nfunction = 0\nmodel = \"lan10g\"\ndevice_id = " + device_id + "\n" + keys;
  };
  Machine machine;
  ASSERT_EQ(machine.LoadDescription(adapter(3, "0x5200", "time_sync = {tick_ns = 100}\n") + adapter(4, "0x5600", ""),
                                    (machine.files.cwd / "m.toml").string()),
            "");
  Lan10g& slow = *machine.adapter<Lan10g>(Pci::Key(3, 0, 0));
  slow.registers.Write(lan10g::kTimeIncrement, 0x01000001, 4);
  Lan10g& usual = *machine.adapter<Lan10g>(Pci::Key(4, 0, 0));
  usual.registers.Write(lan10g::kTimeIncrement, 0x01000001, 4);
  machine.clock.AdvanceTo(machine.clock.Now() + 800);
  EXPECT_EQ(Time(slow), 8u);
  EXPECT_EQ(Time(usual), 100u) << "8 ns when left out";

  struct Refused {
    const char* device_id;
    const char* keys;
    const char* error;
  };
  const Refused refused[] = {
      {"0x5107", "time_sync = {}\n", "'adapter[0].time_sync': a dorran has no 1588 clock"},
      {"0x5200", "time_sync = {tick_ns = 0}\n", "adapter[0].time_sync.tick_ns"},
      {"0x5200", "time_sync = {tick = 8}\n", "adapter[0].time_sync.tick"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.keys);
    Machine other;
    const std::string error =
        other.LoadDescription(adapter(3, r.device_id, r.keys), (other.files.cwd / "m.toml").string());
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sim
