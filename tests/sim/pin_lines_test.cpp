// Parts on bit-banged lines: the edges a part sees from the levels software
// drives, the SPI byte shifter, and the lines wired to register bits.
#include "sim/devices/blocks/pin_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace {

// Writes down every edge it sees: "S1"/"S0" select active/inactive,
// "R0"/"R1" a rising edge with the data-in level, "F" a falling edge.
class Recorder final : public sim::PinTarget {
 public:
  Recorder(bool active_high, std::optional<Levels> start) : PinTarget(active_high, start) {}
  bool DataOut() override { return out; }
  std::string seen;
  bool out = true;

 protected:
  void Select(bool active) override { seen += active ? "S1 " : "S0 "; }
  void ClockRise(bool data_in) override { seen += data_in ? "R1 " : "R0 "; }
  void ClockFall() override { seen += "F "; }
};

TEST(PinLines, APartSeesOnlyWhatChangesSelectBeforeClock) {
  const struct Case {
    const char* name;
    bool active_high;
    std::optional<sim::PinTarget::Levels> start;
    std::function<void(sim::PinTarget&)> drive;
    const char* seen;
  } kCases[] = {
      {"levels known at start: the first clock change is an edge", false, sim::PinTarget::Levels{true, false},
       [](sim::PinTarget& p) {
         p.SetChipSelect(true);  // no change
         p.SetChipSelect(false);
         p.SetDataIn(true);
         p.SetClock(true);
         p.SetClock(true);
         p.SetClock(false);
         p.SetChipSelect(true);
       },
       "S1 R1 F S0 "},
      {"levels unknown: the first select level counts whatever it is, the first clock is no edge", true, std::nullopt,
       [](sim::PinTarget& p) {
         p.SetLines(false, true, false);
         p.SetLines(false, true, true);
         p.SetLines(false, false, true);
       },
       "S0 F "},
      {"one write selecting and clocking: data, then select, then the edge", true, std::nullopt,
       [](sim::PinTarget& p) {
         p.SetLines(false, false, false);
         p.SetLines(true, true, true);
         p.SetLines(false, false, false);
       },
       "S0 S1 R1 S0 F "},
  };
  for (const Case& c : kCases) {
    Recorder part(c.active_high, c.start);
    c.drive(part);
    EXPECT_EQ(part.seen, c.seen) << c.name;
  }
}

TEST(SpiByteShifter, BytesInOnRisingEdgesAnswerBitsOutOnFallingOnes) {
  sim::SpiByteShifter shifter;
  std::vector<std::uint8_t> in;
  for (int bit = 7; bit >= 0; --bit) {
    if (const auto byte = shifter.Rise(((0xA5 >> bit) & 1) != 0)) in.push_back(*byte);
    EXPECT_EQ(shifter.partial_bits(), bit == 0 ? 0 : 8 - bit);
  }
  EXPECT_EQ(in, (std::vector<std::uint8_t>{0xA5}));
  EXPECT_TRUE(shifter.data_out()) << "released until it answers";

  shifter.Answer();
  std::vector<std::uint32_t> asked;
  std::uint32_t out = 0;
  for (int i = 0; i < 12; ++i) {
    shifter.Fall([&asked](std::uint32_t index) {
      asked.push_back(index);
      return static_cast<std::uint8_t>(index == 0 ? 0x3C : 0xF0);
    });
    out = out << 1 | (shifter.data_out() ? 1 : 0);
    EXPECT_FALSE(shifter.Rise(true)) << "nothing is taken while it answers";
  }
  EXPECT_EQ(out, 0x3CFu);
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(shifter.answer_bytes_started(), 2u);
  EXPECT_EQ(shifter.answer_bytes_whole(), 1u);

  shifter.Restart();
  EXPECT_TRUE(shifter.data_out());
  EXPECT_FALSE(shifter.answering());
  EXPECT_EQ(shifter.answer_bytes_started(), 0u);
}

TEST(RegisterLines, RegisterBitsDriveThePartAndReadItsLine) {
  constexpr std::uint32_t kControl = 0x0, kData = 0x4;
  const struct Case {
    const char* name;
    std::uint32_t data_register;
  } kCases[] = {{"control and data registers apart", kData}, {"all four lines in one register", kControl}};
  for (const Case& c : kCases) {
    sim::Machine machine;
    const sim::Register rows[] = {
        {.name = "CONTROL", .offset = kControl, .width = 4, .reset = 0x2},  // released, clock low
        {.name = "DATA", .offset = kData, .width = 4, .read_only = 0x8},
    };
    sim::RegisterFile file(machine.clock, 0x8, rows);
    Recorder part(false, sim::PinTarget::Levels{true, false});
    const sim::RegisterLines lines(
        file, part, {.control_register = kControl, .clock = 0x1, .select = 0x2, .data_register = c.data_register,
                     .to_part = 0x4, .from_part = 0x8});
    file.Write(c.data_register, 0x4, 4);  // data in high (and, when shared, select active, clock low)
    file.Write(kControl, 0x1 | (c.data_register == kControl ? 0x4 : 0), 4);  // selected, clock up
    file.Write(kControl, 0x2, 4);                                             // released, clock down
    EXPECT_EQ(part.seen, "S1 R1 S0 F ") << c.name;
    part.out = false;
    EXPECT_EQ(file.Read(c.data_register, 4) & 0x8, 0u) << c.name;
    part.out = true;
    EXPECT_EQ(file.Read(c.data_register, 4) & 0x8, 0x8u) << c.name;
  }
}

// With a gate, the lines reach the part only while the control register
// has the gate's bit (a grant the device sets): writes without it move
// nothing and the bit from the part reads 0.
TEST(RegisterLines, AGateKeepsThePartAwayUntilItsBitIsSet) {
  constexpr std::uint32_t kControl = 0x0, kGrant = 0x80;
  sim::Machine machine;
  const sim::Register rows[] = {{.name = "CONTROL", .offset = kControl, .width = 4, .read_only = 0x88}};
  sim::RegisterFile file(machine.clock, 0x4, rows);
  Recorder part(false, sim::PinTarget::Levels{true, false});
  const sim::RegisterLines lines(file, part, {.control_register = kControl, .clock = 0x1, .select = 0x2,
                                              .data_register = kControl, .to_part = 0x4, .from_part = 0x8,
                                              .gate = kGrant});
  file.Write(kControl, 0x1, 4);  // selected, clock up: not granted
  EXPECT_EQ(part.seen, "");
  EXPECT_EQ(file.Read(kControl, 4) & 0x8, 0u);
  file.SetBits(kControl, kGrant);
  file.Write(kControl, 0x4, 4);  // selected, data high, clock down
  file.Write(kControl, 0x5, 4);
  EXPECT_EQ(part.seen, "S1 R1 ");
  EXPECT_EQ(file.Read(kControl, 4) & 0x8, 0x8u);
}

}  // namespace
