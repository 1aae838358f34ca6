// The gigabit module's EEPROM addresses, LAN function, version texts and
// NVM version identifier.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_eeprom_address.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

using PlacedWords = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

std::vector<std::uint8_t> Bytes(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
  return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(b),
          static_cast<std::uint8_t>(b >> 8), static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)};
}

class Gbe1EepromImageAddresses : public Gbe1Test {
 protected:
  // A controller of `code` with an SPI part of 512 words (16 address bits)
  // holding `words`, opened with NVM set-up on PCI function `function`.
  void OpenWith(std::uint32_t code, const PlacedWords& words, std::uint32_t function = 0,
                std::uint32_t lan_function = 0) {
    Restore();
    PlacedWords all = words;
    all.emplace_back(0x12, 0x4C13);  // the size field: 512 words
    Fit(DeviceIdOfCode(code));
    nic_->UseSpi(LongNvmImage(512, all), 16, 32);
    nic_->bus.lan_function = lan_function;
    Open(kOpenWithNvm);
    // The fixture places every controller on function 0; the release finds
    // the adapter's resources by the location it was opened on.
    opened_on_ = adapter_->Location.packed;
    adapter_->Location.packed = (*opened_on_ & ~0xE000u) | function << 13;
  }
  void Restore() {
    if (adapter_ != nullptr && opened_on_.has_value()) adapter_->Location.packed = *opened_on_;
    opened_on_.reset();
  }
  void TearDown() override {
    Restore();
    Gbe1Test::TearDown();
  }
  HWL_STATUS GetVersionId(std::uint32_t* id) {
    return reinterpret_cast<HwlGetNvmImageIdOperation>(
        adapter_->ExtensionTable[HWL_EXTENSION_GET_NVM_IMAGE_ID])(adapter_, id);
  }
  HWL_STATUS SetVersionId(std::uint32_t id) {
    return reinterpret_cast<HwlSetNvmImageIdOperation>(
        adapter_->ExtensionTable[HWL_EXTENSION_SET_NVM_IMAGE_ID])(adapter_, id);
  }
  std::optional<std::uint32_t> opened_on_;
  std::uint16_t Word(std::uint32_t index) { return nic_->nvm()->Word(index); }
  std::vector<std::uint8_t> Read(std::uint32_t kind, HWL_STATUS expected = HWL_SUCCESS) {
    std::vector<std::uint8_t> address(6, 0xEE);
    EXPECT_EQ(HwlReadEepromMacAddress(adapter_, kind, address.data()), expected);
    return address;
  }
};

TEST_F(Gbe1EepromImageAddresses, TheLanFunctionComesFromTheLocationOrTheStatusAndSwappedPortsTurnIt) {
  const struct {
    std::uint32_t code;
    std::uint32_t pci_function;
    std::uint32_t lan_function;  // what STATUS says
    std::uint16_t word_21;
    std::uint32_t expected;
  } cases[] = {
      {20, 1, 0, 0x1000, 0}, {20, 0, 0, 0x1000, 1}, {20, 1, 0, 0x0000, 1}, {13, 1, 0, 0x1000, 1},
      {62, 2, 0, 0x1000, 0}, {65, 0, 2, 0x1000, 2}, {64, 3, 1, 0x0000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " function " << c.pci_function);
    OpenWith(c.code, {{0x21, c.word_21}}, c.pci_function, c.lan_function);
    EXPECT_EQ(HwlGetLanFunction(adapter_), c.expected);
  }
}

// The second port's stored address differs from its own in bit 0 of byte 5.
TEST_F(Gbe1EepromImageAddresses, TheOwnAddressOfTheSecondPortHasItsLowestBitTurned) {
  const std::vector<std::uint8_t> stored = Bytes(0x1B00, 0x3A21, 0x5D4C);
  OpenWith(20, {{0x21, 0x1000}}, 1);  // swapped: function 0
  EXPECT_EQ(Read(0), stored);

  OpenWith(20, {}, 1);
  std::vector<std::uint8_t> own = stored;
  own[5] ^= 0x01;
  EXPECT_EQ(Read(0), own);

  // The write stores the turned bit and leaves the caller's address alone.
  const std::vector<std::uint8_t> wanted = Bytes(0x2211, 0x4433, 0x6655);
  std::vector<std::uint8_t> given = wanted;
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, given.data()), HWL_SUCCESS);
  EXPECT_EQ(given, wanted);
  EXPECT_EQ(Word(0), 0x2211);
  EXPECT_EQ(Word(1), 0x4433);
  EXPECT_EQ(Word(2), 0x6755);
  EXPECT_EQ(Read(0), wanted);
}

TEST_F(Gbe1EepromImageAddresses, TheAlternateAddressLivesWhereTheCodeKeepsIt) {
  const struct {
    std::uint32_t code;
    std::uint32_t pci_function;
    PlacedWords words;
    std::uint16_t first;  // 0: not supported
  } cases[] = {
      {11, 0, {}, 0x9B},
      {20, 0, {}, 0x42},
      {20, 1, {}, 0x52},
      {30, 0, {}, 0x80},
      {62, 0, {{0x56, 0x120}}, 0x129},
      {62, 1, {{0x59, 0x130}, {0x56, 0x120}}, 0x139},
      {13, 0, {}, 0},
      {64, 0, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " function " << c.pci_function);
    OpenWith(c.code, c.words, c.pci_function);
    if (c.first == 0) {
      Read(2, status::kTheAdapterDoesNotSupportThisFeature);
      continue;
    }
    EXPECT_EQ(Read(2), Bytes(Word(c.first), Word(c.first + 1u), Word(c.first + 2u)));
    const std::vector<std::uint8_t> address = Bytes(0xA1A0, 0xA3A2, 0xA5A4);
    EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 2, address.data()), HWL_SUCCESS);
    EXPECT_EQ(Word(c.first), 0xA1A0);
    EXPECT_EQ(Word(c.first + 2u), 0xA5A4);
  }
}

TEST_F(Gbe1EepromImageAddresses, KindsOtherThanTheOwnAndTheAlternateAreRefused) {
  for (const std::uint32_t code : {20u, 65u}) {
    OpenWith(code, {});
    const std::vector<std::uint8_t> address(6, 0x11);
    for (const std::uint32_t kind : {1u, 3u, 0xFFFFFFFFu}) {
      Read(kind, status::kTheAdapterDoesNotSupportThisFeature);
      EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, kind, address.data()),
                status::kTheAdapterDoesNotSupportThisFeature);
    }
    EXPECT_EQ(Word(0), 0x1B00);
  }
}

// Codes 64 and above keep one address per port; codes 65 and above also
// write a copy into the alternate area at word 0x37 + 3 x PCI function.
TEST_F(Gbe1EepromImageAddresses, TheLaterControllersWriteThePortsBlockAndItsAlternateCopy) {
  const std::vector<std::uint8_t> address = Bytes(0x0201, 0x0403, 0x0605);
  const struct {
    std::uint32_t code;
    std::uint32_t lan_function;
    std::uint32_t pci_function;
    std::uint16_t word_37;
    std::uint16_t base;
    std::uint16_t copy;  // 0: none
  } cases[] = {
      {65, 2, 2, 0x140, 0xC0, 0x146}, {65, 1, 5, 0x140, 0x80, 0x140}, {65, 3, 3, 0xFFFF, 0x100, 0},
      {65, 0, 0, 0x0000, 0x00, 0},    {64, 2, 2, 0x140, 0xC0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " LAN " << c.lan_function);
    OpenWith(c.code, {{0x37, c.word_37}}, c.pci_function, c.lan_function);
    EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, address.data()), HWL_SUCCESS);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Word(c.base + i), 0x0201 + 0x0202 * i);
    EXPECT_EQ(Read(0), address);
    if (c.copy != 0) {
      for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Word(c.copy + i), 0x0201 + 0x0202 * i);
    }
    // Nothing else changed: the alternate area's other entries are intact.
    for (std::uint32_t i = 0x140; i < 0x14C; ++i) {
      if (c.copy == 0 || i < c.copy || i >= c.copy + 3u) {
        EXPECT_EQ(Word(i), 0x5000 + i) << i;
      }
    }
  }
}

// A failed word ends the access with its own status; nothing is half-read.
TEST_F(Gbe1EepromImageAddresses, AnAddressPastTheEndFailsAndLeavesTheCallersBuffer) {
  OpenWith(62, {{0x56, 0x1F6}});  // words 0x1FF to 0x201: the last two are missing
  EXPECT_EQ(Read(2, status::kEepromIndexIsBadOrOutOfRange), std::vector<std::uint8_t>(6, 0xEE));
  const std::vector<std::uint8_t> address = Bytes(0x1111, 0x2222, 0x3333);
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 2, address.data()), status::kEepromIndexIsBadOrOutOfRange);

  // Without the NVM set-up no word can be written.
  Restore();
  Close();
  Open(GBE1_INIT_CLAIMED);
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, address.data()), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(Word(1), 0x3A21);
}

TEST_F(Gbe1EepromImageAddresses, TheVersionWordsBecomeTheCodesText) {
  const struct {
    std::uint32_t code;
    PlacedWords words;
    HWL_STATUS status;
    const char* text;
  } cases[] = {
      {13, {{0x03, 0x0000}, {0x08, 0x1234}, {0x09, 0xABCD}}, HWL_SUCCESS, "1234abcd"},
      {13, {{0x03, 0x0800}, {0x08, 0x1234}, {0x09, 0xABCD}}, HWL_SUCCESS, "1.35.4"},
      {13, {{0x03, 0x0800}, {0x08, 0xFFFF}, {0x09, 0x0000}}, HWL_SUCCESS, "15.255.15"},
      {20, {{0x03, 0x0800}, {0x08, 0xFFFF}, {0x09, 0xFFFF}, {0x05, 0x2030}}, HWL_SUCCESS, "2.3"},
      {20, {{0x03, 0x0800}, {0x08, 0xFFFF}, {0x09, 0xFFFF}, {0x05, 0xFFFF}}, status::kNotImplemented, nullptr},
      {62, {{0x05, 0x1234}}, HWL_SUCCESS, "1.35"},
      {64, {{0x05, 0xF234}}, HWL_SUCCESS, "7.35"},
      {64, {{0x05, 0xFFFF}}, status::kNotImplemented, nullptr},
      {65, {{0x05, 0x2A05}}, HWL_SUCCESS, "2.5"},
      {65, {{0x05, 0xF0FF}}, HWL_SUCCESS, "f.ff"},
      {65, {{0x05, 0xFFFF}}, status::kNotImplemented, nullptr},
      {8, {{0x05, 0x1234}}, status::kNotImplemented, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " " << (c.text ? c.text : "-"));
    if (c.code == 8) {
      Restore();
      Fit(DeviceIdOfCode(8), NvmImage(0x3000, c.words));
      Open(kOpenWithNvm);
    } else {
      OpenWith(c.code, c.words);
    }
    // The text fits the documented size exactly; the byte after it is never written.
    char text[HWL_EEPROM_VERSION_TEXT_SIZE + 1];
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ(HwlGetEepromVersionString(adapter_, text), c.status);
    EXPECT_EQ(text[HWL_EEPROM_VERSION_TEXT_SIZE], '#');
    if (c.text != nullptr) {
      EXPECT_STREQ(text, c.text);
    }
  }
}

TEST_F(Gbe1EepromImageAddresses, TheVersionTextNeedsAnOutputAndReportsTheFirstFailedRead) {
  OpenWith(65, {{0x05, 0x2A05}});
  EXPECT_EQ(HwlGetEepromVersionString(adapter_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGbe1GetEepromVersionString(nullptr, nullptr), HWL_INVALID_PARAMETER);
  // Without the NVM set-up no word can be read: the first read's status, no text.
  Restore();
  Close();
  Open(GBE1_INIT_CLAIMED);
  char text[HWL_EEPROM_VERSION_TEXT_SIZE] = "untouched";
  EXPECT_EQ(HwlGetEepromVersionString(adapter_, text), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_STREQ(text, "untouched");
}

// The iNVM's last version dword names version 0x12.5 and, through the dword
// before it, image type 3.
TEST_F(Gbe1EepromImageAddresses, TheIntegratedNvmVersionIsPrintedFromItsRecords) {
  Fit(DeviceIdOfCode(69), [](sim::Lan1g& nic) {
    auto& invm = nic.invm.emplace();
    invm.fill(0);
    invm[61] = 0x125u << 3 | 3u << 23;
  });
  Open(kOpenWithNvm);
  EXPECT_EQ(adapter_->Operations.GetEepromVersionString, nullptr);
  char text[HWL_INVM_VERSION_TEXT_SIZE + 1];
  std::memset(text, '#', sizeof(text));
  EXPECT_EQ(HwlGetInvmVersionString(adapter_, text), HWL_SUCCESS);
  EXPECT_STREQ(text, "12.5-3");
  EXPECT_EQ(HwlGetInvmVersionString(adapter_, nullptr), HWL_INVALID_PARAMETER);

  // An empty version area reads as version 0.0 of image type 0.
  Fit(DeviceIdOfCode(69), [](sim::Lan1g& nic) { nic.invm.emplace().fill(0); });
  Open(kOpenWithNvm);
  EXPECT_EQ(HwlGetInvmVersionString(adapter_, text), HWL_SUCCESS);
  EXPECT_STREQ(text, "00.0-0");

  // Code 68 has EEPROM version words only with an external flash.
  Fit(DeviceIdOfCode(68), [](sim::Lan1g& nic) { nic.invm.emplace().fill(0); });
  Open(kOpenWithNvm);
  EXPECT_EQ(adapter_->Operations.GetEepromVersionString, nullptr);
  EXPECT_NE(adapter_->Operations.GetInvmVersionString, nullptr);

  OpenWith(65, {});
  EXPECT_EQ(adapter_->Operations.GetInvmVersionString, nullptr);
  EXPECT_NE(adapter_->Operations.GetEepromVersionString, nullptr);
}

TEST_F(Gbe1EepromImageAddresses, TheVersionIdIsWrittenToWords42And43AndReadBack) {
  OpenWith(65, {{0x42, 0x1111}, {0x43, 0x2222}});
  std::uint32_t id = 0xDEAD;
  EXPECT_EQ(GetVersionId(&id), HWL_SUCCESS);
  EXPECT_EQ(id, 0u);  // word 0x43 does not mark an identifier
  EXPECT_EQ(SetVersionId(0x8001ABCD), HWL_SUCCESS);
  EXPECT_EQ(Word(0x42), 0xABCD);
  EXPECT_EQ(Word(0x43), 0x8001);
  EXPECT_EQ(GetVersionId(&id), HWL_SUCCESS);
  EXPECT_EQ(id, 0x8001ABCDu);
  EXPECT_EQ(GetVersionId(nullptr), HWL_INVALID_PARAMETER);
}

TEST_F(Gbe1EepromImageAddresses, AFailedVersionIdWriteIsReportedAndTheHighHalfLeftAlone) {
  OpenWith(64, {{0x42, 0x1111}, {0x43, 0x2222}});
  Restore();
  Close();
  Open(GBE1_INIT_CLAIMED);  // without the NVM set-up no word can be written
  EXPECT_EQ(SetVersionId(0x8001ABCD), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(Word(0x42), 0x1111);
  EXPECT_EQ(Word(0x43), 0x2222);
}

}  // namespace
}  // namespace gbe1_test
