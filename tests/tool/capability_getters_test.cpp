// The capability presence and enablement rows, decided from the two engine
// words that the feature preparation loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/output.h"
#include "engine/fwu_client.h"
#include "report/capability_words.h"
#include "report/feature_getters.h"
#include "sim/machine.h"
#include "support/machines.h"

namespace {

struct Outcome {
  int code;
  std::string value;
};

class CapabilityGettersTest : public ::testing::Test {
 protected:
  CapabilityGettersTest() : use_(machine_) {
    ResetOutputState();
    ResetFwuClient();
    ResetCapabilityWords();
  }
  ~CapabilityGettersTest() override {
    ResetFwuClient();
    ResetCapabilityWords();
    machine_.RunExitHandlers();
  }

  // The words as the preparation left them.
  static void Words(std::uint32_t capabilities, std::uint32_t enablement) {
    FwCapabilities = capabilities;
    FeatureEnablement = enablement;
    FwFeatureInfoLoaded = 1;
  }
  static Outcome Run(FeatureGetter getter) {
    std::vector<char> value(kValueBufferSize, '\0');
    const int code = getter(value.data());
    return {code, value.data()};
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(CapabilityGettersTest, ManageabilityApplicationsTellTheLowBitsApart) {
  const struct Case {
    const char* name;
    FeatureGetter getter;
    std::uint32_t capabilities;
    std::uint32_t enablement;
    const char* value;
  } kCases[] = {
      {"Farlink from bits 0 and 2", GetFarlinkPresence, 0x7, 0x4, "PRESENT/ENABLED"},
      {"Brimwell needs bit 0 clear", GetBrimwellPresence, 0x7, 0x4, "NOT PRESENT"},
      {"Pellion needs bit 0 clear", GetPellionPresence, 0xF, 0x4, "NOT PRESENT"},
      {"Farlink without bit 2", GetFarlinkPresence, 0x3, 0x4, "NOT PRESENT"},
      {"Farlink, enablement bit 0 alone", GetFarlinkPresence, 0x5, 0x1, "PRESENT/DISABLED"},
      {"Brimwell", GetBrimwellPresence, 0x6, 0x4, "PRESENT/ENABLED"},
      {"Brimwell disabled", GetBrimwellPresence, 0x6, 0xFFFFFFFB, "PRESENT/DISABLED"},
      {"Brimwell without bit 1", GetBrimwellPresence, 0xC, 0x4, "NOT PRESENT"},
      {"Pellion", GetPellionPresence, 0xC, 0x4, "PRESENT/ENABLED"},
      {"Pellion without bit 3", GetPellionPresence, 0x6, 0x4, "NOT PRESENT"},
  };
  for (const Case& c : kCases) {
    Words(c.capabilities, c.enablement);
    const Outcome got = Run(c.getter);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
  }
  EXPECT_EQ(machine_.console.text, "");
}

// The other capability rows use one bit, at the same place in both words.
TEST_F(CapabilityGettersTest, SingleBitCapabilities) {
  const struct Row {
    const char* name;
    FeatureGetter getter;
    int bit;
  } kRows[] = {
      {"Vantrel", GetVantrelPresence, 6},       {"Protected Media Path", GetProtectedMediaPathPresence, 12},
      {"Hoxley", GetHoxleyPresence, 20},        {"Service Discovery", GetServiceDiscoveryPresence, 30},
      {"NFC", GetNfcPresence, 31},              {"Lockbox", GetLockboxPresence, 29},
  };
  for (const Row& row : kRows) {
    const std::uint32_t bit = test::Bit(row.bit);
    const struct {
      std::uint32_t capabilities, enablement;
      const char* value;
    } kWords[] = {
        {bit, bit, "PRESENT/ENABLED"},
        {bit, ~bit, "PRESENT/DISABLED"},
        {~bit, 0xFFFFFFFF, "NOT PRESENT"},
    };
    for (const auto& w : kWords) {
      Words(w.capabilities, w.enablement);
      const Outcome got = Run(row.getter);
      EXPECT_EQ(got.code, 0) << row.name;
      EXPECT_EQ(got.value, w.value) << row.name << " with 0x" << std::hex << w.capabilities << ", 0x"
                                    << w.enablement;
    }
  }
}

TEST_F(CapabilityGettersTest, EnablementStates) {
  const struct Case {
    std::uint32_t enablement;
    const char* farlink;
    const char* brimwell;
    const char* vantrel;
  } kCases[] = {
      {0x4, "Disabled", "Enabled", "Disabled"},
      {0x5, "Enabled", "Enabled", "Disabled"},
      {0x1, "Disabled", "Disabled", "Disabled"},
      {0x40, "Disabled", "Disabled", "Enabled"},
      {0xFFFFFFBF, "Enabled", "Enabled", "Disabled"},
  };
  for (const Case& c : kCases) {
    Words(0xFFFFFFFF, c.enablement);
    EXPECT_EQ(Run(GetFarlinkState).value, c.farlink) << std::hex << c.enablement;
    EXPECT_EQ(Run(GetBrimwellState).value, c.brimwell) << std::hex << c.enablement;
    EXPECT_EQ(Run(GetVantrelState).value, c.vantrel) << std::hex << c.enablement;
  }
}

// Words that never loaded: the manageability rows refuse them (61 is a
// silent code), the others read them as they stand.
TEST_F(CapabilityGettersTest, WordsNotLoaded) {
  FwCapabilities = 0x45;
  FeatureEnablement = 0x44;
  FwFeatureInfoLoaded = 0;
  for (FeatureGetter getter : {GetFarlinkPresence, GetBrimwellPresence, GetPellionPresence}) {
    std::vector<char> value(kValueBufferSize, 'x');
    EXPECT_EQ(getter(value.data()), 61);
    EXPECT_EQ(value[0], 'x') << "nothing written";
  }
  EXPECT_EQ(Run(GetVantrelPresence).value, "PRESENT/ENABLED");
  EXPECT_EQ(Run(GetFarlinkState).value, "Disabled");
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(CapabilityGettersTest, FormattingFailureIsReported) {
  Words(0x7, 0x4);
  EXPECT_EQ(GetLockboxPresence(nullptr), 3);
  EXPECT_EQ(GetBrimwellState(nullptr), 3);
  const std::string kLine = "\nError 3: Internal Error. Unexpected error occurred \n";
  EXPECT_EQ(machine_.console.text, kLine + kLine);
}

}  // namespace
