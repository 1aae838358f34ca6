// The sample gigabit machine's wrenby (machines/gigabit.toml, bus 14), whose
// only NVM is the integrated one, written only through its OTP, and a
// fennick fitted the same way without its external flash: every call that
// would write their EEPROM words answers a failure and changes nothing,
// while reads and the checksum validation answer as before, in MapToUser and
// driver mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_internal.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "support/statuses.h"

namespace {

constexpr std::uint32_t kBus = 14;
constexpr std::uint32_t kImageWords = 0x40;

// The controller on bus 14: the sample's wrenby, or a fennick in its place.
struct Fitted {
  const char* name;
  const char* device_id;
  std::uint32_t code;
};
constexpr Fitted kFitted[] = {{"Wrenby", "0x11F0", 69}, {"FennickWithoutFlash", "0x11E0", 68}};
void PrintTo(const Fitted& fitted, std::ostream* out) { *out << fitted.name; }

class Gbe1ReadOnlyNvm : public ::testing::TestWithParam<Fitted> {
 protected:
  void SetUp() override {
    std::ifstream file(test::TestDataPath("../machines/gigabit.toml"));
    std::ostringstream read;
    read << file.rdbuf();
    std::string text = read.str();
    const std::string entry = "bus = 14\ndevice = 0\nfunction = 0\nmodel = \"lan1g\"\nwire = \"echo\"\ndevice_id = ";
    const std::size_t at = text.find(entry);
    ASSERT_NE(at, std::string::npos);
    text.replace(at + entry.size(), 6, GetParam().device_id);
    ASSERT_EQ(machine_.LoadDescription(text, test::TestDataPath("../machines/gigabit.toml")), "");
    ASSERT_NE(machine_.adapter<sim::Lan1g>(sim::Pci::Key(kBus, 0, 0)), nullptr);
  }
  void TearDown() override { HwlResetTraceState(); }

  sim::Lan1g& Nic() { return *machine_.adapter<sim::Lan1g>(sim::Pci::Key(kBus, 0, 0)); }

  // The first `kImageWords` words as the library reads them, each read answering 0.
  static std::vector<std::uint16_t> Words(HwlAdapter* adapter) {
    std::vector<std::uint16_t> words(kImageWords);
    for (std::uint32_t i = 0; i < kImageWords; ++i) {
      EXPECT_EQ(HwlReadEeprom16(adapter, i, &words[i]), HWL_SUCCESS) << "word " << i;
    }
    return words;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

// What a case is given: the adapter and its words as read before the call.
using Call = std::function<HWL_STATUS(HwlAdapter*, std::vector<std::uint16_t>&)>;
struct WriteCase {
  const char* name;
  Call call;
  HWL_STATUS expected;
};

std::vector<std::uint16_t> WithWord21Changed(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint16_t> image = words;
  image[0x21] ^= 0x0101;
  return image;
}

TEST_P(Gbe1ReadOnlyNvm, EveryWriteAnswersAFailureAndChangesNothing) {
  const WriteCase kCases[] = {
      {"a word", [](HwlAdapter* a, auto& w) { return HwlWriteEeprom16(a, 0x30, w[0x30] ^ 0x5A5A); },
       status::kEepromWriteFailure},
      {"an image keeping the address, nothing current",
       [](HwlAdapter* a, auto& w) {
         auto image = WithWord21Changed(w);
         return HwlWriteEepromImage(a, image.data(), kImageWords, 0, nullptr);
       },
       status::kEepromWriteFailure},
      {"an image over the current words",
       [](HwlAdapter* a, auto& w) {
         auto image = WithWord21Changed(w);
         return HwlWriteEepromImage(a, image.data(), kImageWords, 1, w.data());
       },
       status::kEepromWriteFailure},
      // Nothing differs, but the checksum would still have to be written.
      {"an image equal to the current words",
       [](HwlAdapter* a, auto& w) {
         auto image = w;
         return HwlWriteEepromImage(a, image.data(), kImageWords, 1, w.data());
       },
       status::kEepromWriteFailure},
      // The integrated NVM lists no configuration blocks to keep.
      {"an image keeping its configuration",
       [](HwlAdapter* a, auto& w) {
         auto image = WithWord21Changed(w);
         return HwlWriteEepromImageKeepConfig(a, image.data(), kImageWords, 1, w.data(), 0xFFFFFFFF, nullptr, 0);
       },
       status::kNotImplemented},
      {"the checksum", [](HwlAdapter* a, auto&) { return HwlUpdateEepromChecksum(a); }, status::kEepromWriteFailure},
      {"the checksums", [](HwlAdapter* a, auto&) { return HwlUpdateEepromChecksums(a); },
       status::kEepromWriteFailure},
      {"the MAC address",
       [](HwlAdapter* a, auto&) {
         const std::uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
         return HwlWriteMacAddressToEeprom(a, 0, address);
       },
       status::kEepromWriteFailure},
      {"an erase", [](HwlAdapter* a, auto&) { return HwlEraseEeprom(a); }, status::kEepromWriteFailure},
      {"a word of flash", [](HwlAdapter* a, auto&) { return HwlWriteFlash16(a, 0x60, 0x1234); },
       status::kNotImplemented},
  };
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    driver_.SetMode(mode.map_to_user);
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(test::InitializeAdapterOnBus(kBus, GBE1_INIT_NVM, &adapter), HWL_SUCCESS);
    ASSERT_EQ(Gbe1MacCode(adapter), GetParam().code);
    ASSERT_EQ(Gbe1Hw(adapter)->nvm.type, lan1g_nvm_invm);
    std::uint32_t size = 0;
    ASSERT_EQ(HwlGetEepromSize(adapter, &size), HWL_SUCCESS);
    ASSERT_GE(size, kImageWords);
    ASSERT_TRUE(Nic().invm.has_value());
    const auto invm = *Nic().invm;
    const std::vector<std::uint16_t> before = Words(adapter);
    ASSERT_EQ(before[0x21], 0xFFFF) << "a word no record names";
    ASSERT_EQ(HwlValidateEepromChecksum(adapter), HWL_SUCCESS);

    for (const WriteCase& c : kCases) {
      SCOPED_TRACE(c.name);
      std::vector<std::uint16_t> words = before;
      EXPECT_EQ(c.call(adapter, words), c.expected);
      EXPECT_EQ(Words(adapter), before) << "the words read back unchanged";
      EXPECT_EQ(*Nic().invm, invm) << "the part itself";
      EXPECT_EQ(HwlValidateEepromChecksum(adapter), HWL_SUCCESS) << "the validation as before";
      std::uint32_t now = 0;
      EXPECT_EQ(HwlGetEepromSize(adapter, &now), HWL_SUCCESS);
      EXPECT_EQ(now, size);
    }
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    EXPECT_EQ(machine_.hwl_driver().live(), 0u);
    EXPECT_TRUE(machine_.memory.mappings.empty());
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks";
  }
}

INSTANTIATE_TEST_SUITE_P(IntegratedNvm, Gbe1ReadOnlyNvm, ::testing::ValuesIn(kFitted),
                         [](const ::testing::TestParamInfo<Fitted>& info) { return std::string(info.param.name); });

}  // namespace
