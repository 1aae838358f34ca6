// The sample 10-gigabit machine's functions without an NVM
// (machines/tengig.toml: the velnik pair, backplane, multispeed-fiber and
// bypass ports, the dorran copper ports): no part answers the detection's
// trial words, so every call that would write the EEPROM answers EEPROM
// write failure and changes no word, while the size, the words and the
// checksum validation answer as before, in MapToUser and driver mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hwl.h"
#include "hwl_internal.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

struct BareFunction {
  const char* name;
  std::uint32_t key;  // bus << 8 | device << 3 | function
};
constexpr BareFunction kBare[] = {{"VelnikPairFunction0", 0x0700}, {"VelnikPairFunction1", 0x0701},
                          {"VelnikBackplane", 0x0800},     {"VelnikMultispeed", 0x0900},
                          {"DorranCopper", 0x0A00},        {"VelnikBypass0", 0x0C00},
                          {"VelnikBypass1", 0x0C01},       {"DorranRevision0", 0x0E00}};
void PrintTo(const BareFunction& bare, std::ostream* out) { *out << bare.name; }

constexpr std::uint32_t kOpenFlags[] = {0x20000000, 0xF0000000};

class TengigWithoutNvm : public ::testing::TestWithParam<BareFunction> {
 protected:
  void SetUp() override {
    machine_.KeepRecords(false);
    ASSERT_EQ(test::LoadSampleMachine(machine_, "tengig.toml"), "");
  }
  void TearDown() override { HwlResetTraceState(); }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

// Every word as the library reads it, each read answering 0.
std::vector<std::uint16_t> WordsWithoutNvm(HwlAdapter* adapter, std::uint32_t size) {
  std::vector<std::uint16_t> words(size);
  EXPECT_EQ(HwlReadEepromBuffer(adapter, 0, size, words.data()), HWL_SUCCESS);
  return words;
}

using NvmWriteCall = std::function<HWL_STATUS(HwlAdapter*, std::vector<std::uint16_t>&)>;
struct NvmWriteCase {
  const char* name;
  NvmWriteCall call;
};

std::vector<std::uint16_t> ImageWithWordsChanged(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint16_t> image = words;
  image[0x21] = 0x1234;
  image[0x30] = 0x5A5A;
  return image;
}

TEST_P(TengigWithoutNvm, EveryWriteAnswersAFailureAndChangesNothing) {
  const std::uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const NvmWriteCase kCases[] = {
      {"a word", [](HwlAdapter* a, auto&) { return HwlWriteEeprom16(a, 0x30, 0x5A5A); }},
      {"a buffer",
       [](HwlAdapter* a, auto&) {
         std::uint16_t buffer[4] = {1, 2, 3, 4};
         return HwlWriteEepromBuffer(a, 0x30, 4, buffer);
       }},
      {"an image keeping the addresses, nothing current",
       [](HwlAdapter* a, auto& w) {
         auto image = ImageWithWordsChanged(w);
         return HwlWriteEepromImage(a, image.data(), static_cast<std::uint32_t>(image.size()), 0, nullptr);
       }},
      {"an image over the current words",
       [](HwlAdapter* a, auto& w) {
         auto image = ImageWithWordsChanged(w);
         return HwlWriteEepromImage(a, image.data(), static_cast<std::uint32_t>(image.size()), 1, w.data());
       }},
      {"the checksum", [](HwlAdapter* a, auto&) { return HwlUpdateEepromChecksum(a); }},
      {"the checksums", [](HwlAdapter* a, auto&) { return HwlUpdateEepromChecksums(a); }},
      {"the size word",
       [](HwlAdapter* a, auto&) {
         std::uint8_t changed = 0;
         return HwlUpdateEepromSizeWord(a, nullptr, 0, &changed);
       }},
      {"the LAN address", [&](HwlAdapter* a, auto&) { return HwlWriteMacAddressToEeprom(a, 0, address); }},
      {"the SAN address", [&](HwlAdapter* a, auto&) { return HwlWriteMacAddressToEeprom(a, 1, address); }},
      {"an erase", [](HwlAdapter* a, auto&) { return HwlEraseEeprom(a); }},
  };
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    driver_.SetMode(mode.map_to_user);
    for (const std::uint32_t flags : kOpenFlags) {
      SCOPED_TRACE(testing::Message() << "InitFlags 0x" << std::hex << flags);
      HwlAdapter* adapter = test::OpenAdapterAt(GetParam().key, flags);
      ASSERT_NE(adapter, nullptr);
      std::uint32_t size = 0;
      ASSERT_EQ(HwlGetEepromSize(adapter, &size), HWL_SUCCESS);
      ASSERT_EQ(size, 256u) << "the last trial's settings, which the failed detection leaves";
      const std::vector<std::uint16_t> before = WordsWithoutNvm(adapter, size);
      const HWL_STATUS validation = HwlValidateEepromChecksum(adapter);

      for (const NvmWriteCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> words = before;
        EXPECT_EQ(c.call(adapter, words), status::kEepromWriteFailure);
        EXPECT_EQ(WordsWithoutNvm(adapter, size), before) << "the words read back unchanged";
        std::uint32_t now = 0;
        EXPECT_EQ(HwlGetEepromSize(adapter, &now), HWL_SUCCESS);
        EXPECT_EQ(now, size);
        EXPECT_EQ(HwlValidateEepromChecksum(adapter), validation);
      }
      EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
      EXPECT_EQ(machine_.hwl_driver().live(), 0u);
      EXPECT_TRUE(machine_.memory.mappings.empty());
      EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sample, TengigWithoutNvm, ::testing::ValuesIn(kBare),
                         [](const ::testing::TestParamInfo<BareFunction>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lan10g_test
