// The capability words, the mask test and wireless-card detection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/output.h"
#include "engine/farlink_client.h"
#include "engine/fwu_client.h"
#include "engine/wdx_transport.h"
#include "platform/kpa_glue.h"
#include "platform/platform_check.h"
#include "report/capability_words.h"
#include "report/commands.h"
#include "sim/standins/engine.h"
#include "support/machines.h"

namespace {

// The bits that come from the remote-management client.
constexpr std::uint32_t kFarlinkBits =
    test::Bit(1) | test::Bit(5) | test::Bit(20) | test::Bit(21) | test::Bit(22) | test::Bit(23) | test::Bit(29);

// The machine a case starts from: a generation-14 platform, an engine whose
// words say Farlink (0x20005), manageability and touch and sensor hub
// enabled (0x414), platform type 2, and a provisioned remote-management
// client with both interfaces.
struct MachineSetup {
  std::uint16_t lpc = test::kSupportedLpc;
  std::uint32_t fwsts1 = test::kHealthyStatus.fwsts[0];
  std::function<void(sim::Machine&)> change;
};

class CapabilityWordsTest : public ::testing::Test {
 protected:
  CapabilityWordsTest() { Reset(); }
  ~CapabilityWordsTest() override { Finish(); }

  void Reset() {
    ResetOutputState();
    ResetWdxTransport();
    ResetFwuClient();
    ResetFarlinkClient();
    ResetCapabilityWords();
    ResetKpaGlue();
    ResetPlatformIdentity();
  }
  void Finish() {
    if (!machine_) return;
    DestroyKPA();
    EXPECT_EQ(machine_->engine().open_handles, 0);
    EXPECT_TRUE(machine_->allocations.live.empty());
    machine_->RunExitHandlers();
    use_.reset();
    machine_.reset();
  }
  sim::Machine& Start(const MachineSetup& setup) {
    Finish();
    Reset();
    machine_ = std::make_unique<sim::Machine>();
    test::StatusWords status = test::kHealthyStatus;
    status.fwsts[0] = setup.fwsts1;
    test::AddPlatform(*machine_, setup.lpc, status);
    test::AddEngine(*machine_);
    test::AddFarlink(*machine_);
    if (setup.change) setup.change(*machine_);
    use_ = std::make_unique<sim::ScopedMachine>(*machine_);
    EXPECT_NE(InitKPADriver(), 0);
    return *machine_;
  }
  sim::EngineClient& Fwu() { return *machine_->engine().FindClient(test::kFwu); }

  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<sim::ScopedMachine> use_;
};

// Makes the firmware-update client answer a feature word differently.
std::function<void(sim::Machine&)> Words(std::uint32_t capabilities, std::uint32_t enablement = 0x414,
                                         std::uint32_t platform_type = 0x2) {
  return [=](sim::Machine& machine) {
    sim::EngineClient& fwu = *machine.engine().FindClient(test::kFwu);
    fwu.rules.insert(fwu.rules.begin(), {{0x0A, 0, 0, 0}, sim::Reply(12).U32(8, enablement), nullptr});
    fwu.rules.insert(fwu.rules.begin(), {{0x0C, 0, 0, 0}, sim::Reply(12).U32(8, capabilities), nullptr});
    fwu.rules.insert(fwu.rules.begin(), {{0x0E, 0, 0, 0}, sim::Reply(12).U32(8, platform_type), nullptr});
  };
}

std::function<void(sim::Machine&)> FarlinkChange(std::function<void(sim::Farlink&)> change) {
  return [=](sim::Machine& machine) { change(*machine.engine().FindClient(test::kFarlink)->farlink); };
}

TEST_F(CapabilityWordsTest, HealthyFarlinkPlatform) {
  sim::Machine& machine = Start({});
  ASSERT_EQ(LoadFwFeatureInfo(), 0);
  // The flash set-up is not part of this machine, so the build reports 61
  // while every other bit is built.
  EXPECT_EQ(BuildCapabilityWords(), 61);
  EXPECT_EQ(CapabilityWords.A, test::Bit(1) | test::Bit(2) | test::Bit(5) | test::Bit(10) | test::Bit(14) |
                                   test::Bit(15) | test::Bit(17) | test::Bit(19) | test::Bit(20) | test::Bit(21) |
                                   test::Bit(22) | test::Bit(23) | test::Bit(29) | test::Bit(30));
  EXPECT_EQ(CapabilityWords.B, test::Bit(0) | test::Bit(1));
  EXPECT_EQ(PlatformGeneration, 14u) << "identified on the way";
  EXPECT_EQ(machine.console.text, "");

  // Built once: a second call asks nothing, even after a failure.
  const auto fwu = Fwu().requests.size();
  const auto farlink = machine.engine().FindClient(test::kFarlink)->requests.size();
  EXPECT_EQ(BuildCapabilityWords(), 0);
  EXPECT_EQ(Fwu().requests.size(), fwu);
  EXPECT_EQ(machine.engine().FindClient(test::kFarlink)->requests.size(), farlink);
}

TEST_F(CapabilityWordsTest, BitsFromEachInput) {
  const struct Case {
    const char* name;
    MachineSetup setup;
    std::uint32_t a_set, a_clear, b_set, b_clear;
  } kCases[] = {
      {"Farlink alone",
       {.change = Words(0x5)},
       test::Bit(2) | test::Bit(15),
       test::Bit(3) | test::Bit(4) | test::Bit(16),
       0,
       0},
      {"Brimwell",
       {.change = Words(0x6)},
       test::Bit(3) | test::Bit(15),
       test::Bit(2) | test::Bit(4) | kFarlinkBits,
       0,
       0},
      {"Pellion",
       {.change = Words(0xC)},
       test::Bit(4) | test::Bit(15),
       test::Bit(2) | test::Bit(3) | kFarlinkBits,
       0,
       0},
      {"no manageability application",
       {.change = Words(0x1)},
       test::Bit(16),
       test::Bit(2) | test::Bit(15) | kFarlinkBits,
       0,
       0},
      {"nothing enabled", {.change = Words(0x20005, 0)}, test::Bit(6), test::Bit(9) | test::Bit(30), 0, test::Bit(0)},
      {"NFC enabled",
       {.change = Words(0x20005, 0x80000004)},
       test::Bit(9),
       test::Bit(6) | test::Bit(30),
       0,
       test::Bit(0)},
      {"SKU, Vantrel, bit 28, Lockbox",
       {.change = Words(0x30000345)},
       test::Bit(7) | test::Bit(8) | test::Bit(12) | test::Bit(13) | test::Bit(18),
       test::Bit(19),
       0,
       0},
      {"platform type bits", {.change = Words(0x20005, 0x414, 0x5)}, 0, 0, test::Bit(2) | test::Bit(3), test::Bit(1)},
      {"manufacturing mode", {.fwsts1 = 0x90000255, .change = nullptr}, test::Bit(0), 0, 0, 0},
      {"generation-15 LPC A",
       {.lpc = LPC_ID_GEN15_A, .change = nullptr},
       0,
       0,
       test::Bit(6),
       test::Bit(4) | test::Bit(5) | test::Bit(7)},
      {"generation-15 LPC B",
       {.lpc = LPC_ID_GEN15_B, .change = nullptr},
       0,
       0,
       test::Bit(5) | test::Bit(7),
       test::Bit(6)},
      {"generation-15 LPC C",
       {.lpc = LPC_ID_GEN15_C, .change = nullptr},
       0,
       0,
       test::Bit(5),
       test::Bit(6) | test::Bit(7)},
      {"generation 16",
       {.lpc = 0x2200, .change = nullptr},
       0,
       0,
       test::Bit(4),
       test::Bit(5) | test::Bit(6) | test::Bit(7)},
      {"graphics of the maker",
       {.change = [](sim::Machine& m) { m.pci().Add(0, 2, 0, 0x7A1C, 0x3E92); }},
       test::Bit(25),
       0,
       0,
       0},
      {"no OEM ID",
       {.change =
            [](sim::Machine& m) {
              sim::EngineClient& fwu = *m.engine().FindClient(test::kFwu);
              fwu.rules.insert(fwu.rules.begin(), {{0x12, 0, 0, 0}, sim::Reply(24).U32(0, 0x13).U32(4, 0x81), nullptr});
            }},
       0,
       test::Bit(17),
       0,
       0},
      {"no wireless interface",
       {.change = FarlinkChange([](sim::Farlink& f) { f.wireless.exists = false; })},
       test::Bit(1) | test::Bit(21) | test::Bit(22),
       test::Bit(5) | test::Bit(20) | test::Bit(23),
       0,
       0},
      {"wired IPv6 off, no addresses",
       {.change = FarlinkChange([](sim::Farlink& f) {
          f.wired.ipv6_enabled = false;
          f.wired.ipv6.clear();
        })},
       test::Bit(21),
       test::Bit(1),
       0,
       0},
      {"configuration in process",
       {.change = FarlinkChange([](sim::Farlink& f) { f.config_state = 1; })},
       0,
       test::Bit(29),
       0,
       0},
      {"provisioning mode unknown",
       {.change = FarlinkChange([](sim::Farlink& f) { f.provisioning_mode = 3; })},
       0,
       test::Bit(29),
       0,
       0},
      {"Kesa wireless card",
       {.change = [](sim::Machine& m) { test::AddWirelessCard(m, 3, 0x4B82, true); }},
       test::Bit(11),
       0,
       0,
       0},
      {"other wireless card",
       {.change = [](sim::Machine& m) { test::AddWirelessCard(m, 3, 0x4B12, false); }},
       0,
       test::Bit(11),
       0,
       0},
      // Bits 1-2 of the host bridge's register at 0x60 equal to 3: no bus is scanned.
      {"no buses to scan",
       {.change =
            [](sim::Machine& m) {
              test::AddWirelessCard(m, 3, 0x4B82, true);
              m.pci().Find(0)->SetDword(0x60, 0xE0000007);
            }},
       0,
       test::Bit(11),
       0,
       0},
  };
  for (const Case& c : kCases) {
    sim::Machine& machine = Start(c.setup);
    ASSERT_EQ(LoadFwFeatureInfo(), 0) << c.name;
    (void)BuildCapabilityWords();  // the bits are the question here; a failing input has its own test
    EXPECT_EQ(CapabilityWords.A & c.a_set, c.a_set) << c.name;
    EXPECT_EQ(CapabilityWords.A & c.a_clear, 0u) << c.name;
    EXPECT_EQ(CapabilityWords.B & c.b_set, c.b_set) << c.name;
    EXPECT_EQ(CapabilityWords.B & c.b_clear, 0u) << c.name;
    EXPECT_EQ(CapabilityWords.A & (test::Bit(10) | test::Bit(14)), test::Bit(10) | test::Bit(14))
        << c.name << ": always";
    EXPECT_EQ(CapabilityWords.A & (test::Bit(24) | test::Bit(26) | test::Bit(27) | test::Bit(28) | test::Bit(31)), 0u)
        << c.name << ": never";
    if (c.setup.lpc == LPC_ID_GEN15_A || c.setup.lpc == LPC_ID_GEN15_B || c.setup.lpc == LPC_ID_GEN15_C) {
      EXPECT_EQ(PlatformGeneration, 15u) << c.name << ": a generation-15 chipset of the platform table";
    }
    if ((c.a_clear & kFarlinkBits) == kFarlinkBits) {
      EXPECT_TRUE(machine.engine().FindClient(test::kFarlink)->requests.empty()) << c.name << ": no Farlink, no query";
    }
  }
}

TEST_F(CapabilityWordsTest, WirelessDetectionSaysWhatItFound) {
  const struct {
    const char* name;
    std::function<void(sim::Machine&)> change;
    std::uint32_t kesa;
    std::string said;
  } kCases[] = {
      {"none", nullptr, 0, "No Arvane Wireless device was found\n"},
      {"Kesa", [](sim::Machine& m) { test::AddWirelessCard(m, 5, 0x4B82, true); }, 1,
       "Found an Arvane Kesa Wireless device\n"},
      {"other", [](sim::Machine& m) { test::AddWirelessCard(m, 5, 0x4B82, false); }, 0,
       "Found an Arvane non-Kesa Wireless device\n"},
  };
  for (const auto& c : kCases) {
    sim::Machine& machine = Start({.change = c.change});
    SetVerboseOutput(1);
    std::uint32_t kesa = 7;
    EXPECT_EQ(DetectKesaWireless(&kesa), 0) << c.name;
    EXPECT_EQ(kesa, c.kesa) << c.name;
    EXPECT_EQ(machine.console.text, c.said) << c.name;
  }
  EXPECT_EQ(DetectKesaWireless(nullptr), 3);

  Start({.change = [](sim::Machine& m) { test::AddWirelessCard(m, 9, 0x4B12, true); }});
  WirelessCardEntry card{};
  std::uint32_t location = 0;
  EXPECT_EQ(FindWirelessCard(&card, &location), 1);
  EXPECT_EQ(card.device_id, 0x4B12);
  EXPECT_EQ(location, 0x80090000u) << "bus 9, device 0, function 0";
  EXPECT_EQ(FindWirelessCard(nullptr, &location), 0);
  EXPECT_EQ(WirelessCardTable[kWirelessCardRows - 1].device_id, 0);
  EXPECT_STREQ(WirelessCardTable[kWirelessCardRows - 1].name, "Unknown");
}

TEST_F(CapabilityWordsTest, FailedInputLeavesOnlyItsBitsClear) {
  // No remote-management client: its queries fail, each with its error line.
  sim::Machine& machine = Start({.change = [](sim::Machine& m) {
    auto& clients = m.engine().clients;
    clients.pop_back();
  }});
  ASSERT_EQ(LoadFwFeatureInfo(), 0);
  EXPECT_EQ(BuildCapabilityWords(), 61);
  EXPECT_EQ(CapabilityWords.A & kFarlinkBits, 0u);
  EXPECT_EQ(CapabilityWords.A & (test::Bit(2) | test::Bit(15) | test::Bit(17) | test::Bit(30)),
            test::Bit(2) | test::Bit(15) | test::Bit(17) | test::Bit(30));
  const std::string line =
      "\nError 76: Communication error between application and Arvane(R) Warden module (Farlink client)\n";
  std::size_t lines = 0;
  for (auto at = machine.console.text.find(line); at != std::string::npos; at = machine.console.text.find(line, at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 5u) << "two presence, two IPv6 and the provisioning query";
}

TEST_F(CapabilityWordsTest, WordsThatDidNotLoadAreUsedButFail) {
  sim::Machine& machine = Start({});
  FwCapabilities = 0x5;
  FeatureEnablement = 0x4;
  EXPECT_EQ(BuildCapabilityWords(), 61);
  EXPECT_EQ(CapabilityWords.A & (test::Bit(2) | test::Bit(15)), test::Bit(2) | test::Bit(15));
  EXPECT_EQ(CapabilityWords.A & kFarlinkBits, 0u) << "the Farlink queries refuse unloaded words";
  EXPECT_TRUE(machine.engine().FindClient(test::kFarlink)->requests.empty());
  std::uint32_t provisioned = 9;
  EXPECT_EQ(IsFarlinkProvisioned(&provisioned), 61);
  EXPECT_EQ(provisioned, 0u);
}

TEST_F(CapabilityWordsTest, PreparationStopsWithError107) {
  sim::Machine& machine = Start({.change = [](sim::Machine& m) { m.engine().clients.pop_back(); }});
  EXPECT_EQ(PrepareFeatureData(0, 1), 61);
  const std::string& text = machine.console.text;
  const std::string error = "\nError 107: Failed to create dependency list for features \n";
  ASSERT_GE(text.size(), error.size());
  EXPECT_EQ(text.substr(text.size() - error.size()), error);
  // Without the switch the words are not built.
  machine.console.text.clear();
  ResetCapabilityWords();
  EXPECT_EQ(PrepareFeatureData(0, 0), 0);
  EXPECT_EQ(CapabilityWordsBuilt, 0u);
}

// The bundled machine gives every input of the words something to say.
TEST_F(CapabilityWordsTest, DefaultMachine) {
  Finish();
  Reset();
  machine_ = std::make_unique<sim::Machine>();
  ASSERT_EQ(machine_->LoadDescription(sim::kDefaultMachineDescription, "machines/default.toml"), "");
  use_ = std::make_unique<sim::ScopedMachine>(*machine_);
  ASSERT_NE(InitKPADriver(), 0);
  SetVerboseOutput(1);
  ASSERT_EQ(LoadFwFeatureInfo(), 0);
  (void)BuildCapabilityWords();  // the bits are the question here
  EXPECT_EQ(CapabilityWords.A & (kFarlinkBits | test::Bit(2) | test::Bit(11) | test::Bit(17)),
            kFarlinkBits | test::Bit(2) | test::Bit(11) | test::Bit(17));
  EXPECT_NE(machine_->console.text.find("Found an Arvane Kesa Wireless device\n"), std::string::npos);
}

TEST(MatchCapabilityMasks, Cases) {
  CapabilityWords = {test::Bit(2) | test::Bit(15), test::Bit(0)};
  const struct {
    std::uint32_t a_set, b_set, a_clear, b_clear;
    int code;
    std::uint32_t available;
  } kCases[] = {
      {0, 0, 0, 0, 0, 1},
      {test::Bit(2) | test::Bit(15), test::Bit(0), test::Bit(3), test::Bit(1), 0, 1},
      {test::Bit(2) | test::Bit(16), 0, 0, 0, 0, 0},
      {0, test::Bit(1), 0, 0, 0, 0},
      {0, 0, test::Bit(15), 0, 0, 0},
      {0, 0, 0, test::Bit(0), 0, 0},
      {test::Bit(24), 0, 0, 0, 0, 0},  // never set: a row needing it never qualifies
      {0, 0, test::Bit(24), 0, 0, 1},  // never set: forbidding it always passes
      // A bit both required and forbidden: the row cannot be judged.
      {test::Bit(3), 0, test::Bit(3), 0, 112, 7},
      {0, test::Bit(5), 0, test::Bit(5) | test::Bit(6), 112, 7},
  };
  for (const auto& c : kCases) {
    std::uint32_t available = 7;
    EXPECT_EQ(MatchCapabilityMasks(&available, c.a_set, c.b_set, c.a_clear, c.b_clear), c.code)
        << std::hex << c.a_set << " " << c.b_set << " " << c.a_clear << " " << c.b_clear;
    EXPECT_EQ(available, c.available) << std::hex << c.a_set << " " << c.b_set << " " << c.a_clear << " " << c.b_clear;
  }
  EXPECT_EQ(MatchCapabilityMasks(nullptr, 0, 0, 0, 0), 3);
  ResetCapabilityWords();
}

}  // namespace
