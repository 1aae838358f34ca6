// The lan10o module's sectioned EEPROM on a register window whose word
// controller the test plays: the section layout from the headers, word reads
// and writes with their range and busy rules, signatures, the checksum of
// section 2, the MAC address, image writes, and the PHY identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module4/lan10o_context.h"
#include "adapters/module4/lan10o_flash.h"
#include "adapters/module4/lan10o_i_devices.h"
#include "adapters/module4/lan10o_phy.h"
#include "adapters/module4/lan10o_polls.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/lan10o_played_eeprom.h"
#include "support/operations_guard.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10o_eeprom_test {
namespace {

using Words = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

// Section starts of the image below: word 0's low byte 0x83 puts section 1
// at 25; its header (4 entries of 2 dwords) section 2 at 57; section 2's
// (16 of 1) section 3 at 121; section 3's (8 of 2) section 4 at 185; section
// 5 follows by the entry sizes of the headers of sections 2 to 4 (16 + 8 +
// 2) and section 4's once more.
constexpr std::uint32_t kStarts[5] = {25, 57, 121, 185, 297};
constexpr std::uint32_t kS2 = kStarts[1];

// A part laid out as above, each section signed, the station address
// 02-1E-10-00-00-40 and PHY type 1 on both functions in section 2, and
// section 2's checksum right.
std::vector<std::uint16_t> Image(const Words& words = {}) {
  std::vector<std::uint16_t> image(1024, 0);
  for (std::uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint16_t>(i * 7);
  image[0] = 0x5A83;
  const std::uint16_t headers[4] = {0x0104, 0x0010, 0x0108, 0x0002};
  for (std::uint32_t k = 0; k < 5; ++k) {
    if (k < 4) image[kStarts[k] + 1] = headers[k];
    image[kStarts[k] + 2] = _HwlLan10oEepromSignature(k + 1);
  }
  image[kS2 + 5] = 0x021E;
  image[kS2 + 6] = 0x1000;
  image[kS2 + 7] = 0x0040;
  image[kS2 + 12] = 0x0101;
  image[kS2 + 56] = 0x0000;
  for (const auto& [word, value] : words) image[word] = value;
  std::uint16_t sum = 0;
  for (std::uint32_t i = kS2; i < kS2 + 63; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  image[kS2 + 63] = sum;
  return image;
}

// One function of a lan10o board whose register window is the played
// controller, opened through the library without hardware work (InitFlags
// 0). A case that changes the part's layout sets its words and forgets the
// layout the open loaded.
class Lan10oEeprom : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kBus = 0x44;
  static constexpr std::uint32_t kWindow = 0xE4000000;

  void TearDown() override {
    if (adapter_ != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
    EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
    EXPECT_EQ(machine_.hwl_driver().live(), 0u);
    HwlResetTraceState();
  }

  void Open(std::vector<std::uint16_t> words = Image()) {
    part_.words = std::move(words);
    sim::PciFunction& function = machine_.pci().Add(kBus, 0, 0, LAN10O_VENDOR_ID, LAN10O_DEVICE_ID_0);
    function.SetDword(0x08, 0x02000001);
    function.DeclareBar(0, sim::BarKind::kMemory32, LAN10O_WINDOW_BYTES, false, part_.Access());
    machine_.pci().ConfigWrite(sim::Pci::Key(kBus, 0, 0), 0x10, kWindow, 4);
    machine_.pci().ConfigWrite(sim::Pci::Key(kBus, 0, 0), 0x04, 0x0007, 2);
    ASSERT_EQ(test::InitializeAdapterOnBus(kBus, 0, &adapter_), HWL_SUCCESS);
    context_ = Lan10oCtx(adapter_);
    part_.written.clear();
    (void)test::TakeTraceLines(machine_);
  }
  // The part now holds `words`; the layout is worked out again at the next access.
  void Replace(std::vector<std::uint16_t> words) {
    part_.words = std::move(words);
    part_.written.clear();
    context_->eeprom = {};
  }
  bool Traced(const std::string& text) {
    const std::vector<std::string> lines = test::TakeTraceLines(machine_);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  test::Lan10oPlayedEeprom part_;
  HwlAdapter* adapter_ = nullptr;
  Lan10oContext* context_ = nullptr;
};

// The open loads the layout: word 0 places section 1, each header the next
// section, and section 5 adds up the entry sizes; the size is 1024 words.
// Starts already known are kept when the layout is loaded again.
TEST_F(Lan10oEeprom, LayoutFollowsTheSectionHeaders) {
  Open();
  ASSERT_EQ(context_->eeprom.loaded, 1);
  for (std::uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(_HwlLan10oGetEepromSectionStartOffset(adapter_, k + 1), kStarts[k]) << "section " << k + 1;
    EXPECT_EQ(_HwlLan10oVerifyEepromSignature(adapter_, k + 1), HWL_SUCCESS) << "section " << k + 1;
  }
  EXPECT_EQ(_HwlLan10oGetEepromSectionStartOffset(adapter_, 6), 0u);
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 1024u);

  // Word 0's low byte: bits 0-6 count dwords, doubled by bit 7.
  const struct {
    std::uint16_t word0;
    std::uint32_t start;
  } kFirst[] = {{0x0000, 1}, {0xFF03, 13}, {0x0083, 25}, {0x00FF, 1017}};
  for (const auto& c : kFirst) {
    Replace(Image({{0, c.word0}}));
    EXPECT_EQ(_HwlLan10oGetEepromSectionStartOffset(adapter_, 1), c.start) << std::hex << c.word0;
  }

  Replace(Image({{kStarts[0] + 1, 0x0000}}));
  context_->eeprom.section_start[1] = 57;  // known already
  EXPECT_EQ(_HwlLan10oGetEepromSectionStartOffset(adapter_, 2), 57u);
  EXPECT_EQ(_HwlLan10oGetEepromSectionStartOffset(adapter_, 3), kStarts[2]);
}

// Headers that point past the image leave the later sections past it (no
// start wraps into the image): their signatures are bad, and nothing derived
// from section 2 is read or written. A blank part is such a part.
TEST_F(Lan10oEeprom, SectionsPastTheImageFailWithoutWriting) {
  Open();
  const struct {
    const char* name;
    std::vector<std::uint16_t> words;
  } kCases[] = {
      {"largest header", Image({{kStarts[0] + 1, 0xFFFF}})},
      {"blank part", std::vector<std::uint16_t>(1024, 0xFFFF)},
  };
  const std::uint8_t mac[6] = {2, 4, 6, 8, 10, 12};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Replace(c.words);
    for (std::uint32_t k = 2; k <= 5; ++k) {
      EXPECT_GE(_HwlLan10oGetEepromSectionStartOffset(adapter_, k), 1024u) << "section " << k;
      EXPECT_EQ(_HwlLan10oVerifyEepromSignature(adapter_, k), status::kEepromImageIsBad);
    }
    std::uint8_t address[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(HwlReadAdapterMacAddress(adapter_, address), status::kEepromImageIsBad);
    EXPECT_EQ(address[0], 0xEE);
    EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, mac), status::kEepromIndexIsBadOrOutOfRange);
    EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), status::kEepromIndexIsBadOrOutOfRange);
    EXPECT_TRUE(part_.written.empty());
  }
  // Section 2 starting 60 words before the end: its address fits, its checksum word does not.
  Replace(Image({{kStarts[0] + 1, 0x00F3}}));
  ASSERT_EQ(_HwlLan10oGetEepromSectionStartOffset(adapter_, 2), 25u + 0xF3 * 4);
  EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_TRUE(part_.written.empty());
}

// Word access: a command is written with bit 16 (read) or 17 (write) and
// polled every 10 us until the bit clears; the last word is 1023, beyond it
// nothing reaches the controller; a controller that stays busy times out.
TEST_F(Lan10oEeprom, WordRules) {
  Open();
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EepromCommand = 20;
  HwlSetDebugMask(LAN10O_TRACE);
  const struct {
    const char* name;
    bool write;
    std::uint32_t word;
    std::uint32_t busy_reads;
    bool never;
    HWL_STATUS status;
    const char* trace;
  } kCases[] = {
      {"read", false, 1023, 0, false, HWL_SUCCESS, nullptr},
      {"slow read", false, 3, 5, false, HWL_SUCCESS, nullptr},
      {"read past the part", false, 1024, 0, false, status::kEepromIndexIsBadOrOutOfRange,
       "Invalid word offset: 0x400\n"},
      {"stuck read", false, 5, 0, true, status::kTimeoutError,
       "Eeprom command is in progress, Read Command: 0x10005\n"},
      {"write", true, 1023, 0, false, HWL_SUCCESS, nullptr},
      {"slow write", true, 4, 19, false, HWL_SUCCESS, nullptr},
      {"write past the part", true, 0x10400, 0, false, status::kEepromIndexIsBadOrOutOfRange,
       "Invalid word offset: 0x10400\n"},
      {"stuck write", true, 6, 0, true, status::kTimeoutError,
       "Eeprom command is in progress, Read Command: 0x20006\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    part_.busy_reads = c.busy_reads;
    part_.never = c.never;
    part_.written.clear();
    const std::uint32_t accesses = part_.accesses;
    const std::uint64_t start = machine_.clock.NowMicroseconds();
    std::uint16_t value = 0;
    const HWL_STATUS status =
        c.write ? HwlWriteEeprom16(adapter_, c.word, 0xC0DE) : HwlReadEeprom16(adapter_, c.word, &value);
    EXPECT_EQ(status, c.status);
    if (c.trace != nullptr) EXPECT_TRUE(Traced(c.trace));
    const std::uint32_t polls = c.never ? 20 : c.busy_reads + 1;
    if (c.status == status::kEepromIndexIsBadOrOutOfRange) {
      EXPECT_EQ(part_.accesses, accesses);
      continue;
    }
    // The command (and the data for a write), the polls, and the data read.
    EXPECT_EQ(part_.accesses - accesses, polls + (c.write || c.status == HWL_SUCCESS ? 2 : 1));
    EXPECT_GE(machine_.clock.NowMicroseconds() - start, polls * 10u);
    if (c.status != HWL_SUCCESS) {
      EXPECT_TRUE(part_.written.empty());
      part_.never = false;
      std::uint32_t idle = 0;
      (void)HwlReadMacRegister32(adapter_, 0x20, &idle);  // the command ends
      continue;
    }
    if (c.write) {
      EXPECT_EQ(part_.written, (Words{{c.word, 0xC0DE}}));
    } else {
      EXPECT_EQ(value, part_.words[c.word]);
    }
  }
}

// Section 2's checksum is the sum of its words 0-62; the update signs the
// section and then writes the sum into word 63, and nothing else.
TEST_F(Lan10oEeprom, ChecksumOfSectionTwo) {
  Open(Image({{kS2 + 2, 0x1111}, {kS2 + 30, 0x4321}}));
  std::uint16_t sum = 0;
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter_, &sum), HWL_SUCCESS);
  std::uint16_t expected = 0;
  for (std::uint32_t i = kS2; i < kS2 + 63; ++i) expected = static_cast<std::uint16_t>(expected + part_.words[i]);
  EXPECT_EQ(sum, expected);
  EXPECT_EQ(_HwlLan10oVerifyEepromChecksum(adapter_), HWL_SUCCESS);
  part_.words[kS2 + 30] ^= 1;
  EXPECT_EQ(_HwlLan10oVerifyEepromChecksum(adapter_), status::kFailedToCalculateManageabilityCrc);

  ASSERT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
  const std::uint16_t signed_sum = static_cast<std::uint16_t>(expected - 0x1111 + 0x5753 - 1);
  EXPECT_EQ(part_.written, (Words{{kS2 + 2, 0x5753}, {kS2 + 63, signed_sum}}));
  EXPECT_EQ(_HwlLan10oVerifyEepromChecksum(adapter_), HWL_SUCCESS);

  // A word of the section that does not read: no sum, and no checksum written.
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EepromCommand = 3;
  part_.stuck_word = kS2 + 30;
  part_.written.clear();
  sum = 0x7777;
  EXPECT_EQ(HwlCalculateEepromChecksum(adapter_, &sum), status::kTimeoutError);
  EXPECT_EQ(sum, 0x7777);
  EXPECT_EQ(_HwlLan10oVerifyEepromChecksum(adapter_), status::kFailedToReadEepromOrEepromImage);
  EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), status::kTimeoutError);
  EXPECT_EQ(part_.written, (Words{{kS2 + 2, 0x5753}}));
}

// The address is section 2's words 5-7, the earlier byte in the high half,
// and needs the section's signature; the second function adds 1 to the last
// byte. A word that does not read leaves the caller's buffer as it was.
TEST_F(Lan10oEeprom, MacAddress) {
  Open();
  const struct {
    const char* name;
    std::uint8_t function;
    Words words;
    HWL_STATUS status;
    std::array<std::uint8_t, 6> address;
  } kCases[] = {
      {"function 0", 0, {}, HWL_SUCCESS, {0x02, 0x1E, 0x10, 0x00, 0x00, 0x40}},
      {"function 1", 1, {}, HWL_SUCCESS, {0x02, 0x1E, 0x10, 0x00, 0x00, 0x41}},
      {"function 1, last byte 0xFF", 1, {{kS2 + 7, 0x12FF}}, HWL_SUCCESS, {0x02, 0x1E, 0x10, 0x00, 0x12, 0x00}},
      {"unsigned section 2", 0, {{kS2 + 2, 0x5754}}, status::kEepromImageIsBad, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Replace(Image(c.words));
    context_->function = c.function;
    std::array<std::uint8_t, 6> address{};
    EXPECT_EQ(HwlReadAdapterMacAddress(adapter_, address.data()), c.status);
    EXPECT_EQ(address, c.address);
  }
  context_->function = 0;
  Replace(Image());
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EepromCommand = 3;
  part_.stuck_word = kS2 + 6;  // the signature reads, an address word does not
  std::array<std::uint8_t, 6> address{};
  address.fill(0xEE);
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter_, address.data()), status::kTimeoutError);
  EXPECT_EQ(address[0], 0xEE);
  EXPECT_EQ(address[5], 0xEE);
}

// Writing the address: three words, the earlier byte in the high half; the
// alternate address (flag 1) is refused with nothing written.
TEST_F(Lan10oEeprom, MacAddressWrite) {
  Open();
  const std::uint8_t mac[6] = {0x02, 0x33, 0x44, 0x55, 0x66, 0x77};
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 1, mac), status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_TRUE(part_.written.empty());
  ASSERT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, mac), HWL_SUCCESS);
  EXPECT_EQ(part_.written, (Words{{kS2 + 5, 0x0233}, {kS2 + 6, 0x4455}, {kS2 + 7, 0x6677}}));
  std::uint8_t back[6] = {};
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter_, back), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(mac, mac + 6, back));

  // A word the part does not take ends the write with its status.
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EepromCommand = 3;
  part_.stuck_word = kS2 + 5;
  part_.written.clear();
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, mac), status::kTimeoutError);
  EXPECT_TRUE(part_.written.empty());
}

// A whole image onto a blank part: every word is written (the blank part
// has no address to keep), and the checksum goes where the new headers put
// section 2, after the section is signed.
TEST_F(Lan10oEeprom, ImageWriteOntoABlankPart) {
  Open(std::vector<std::uint16_t>(1024, 0xFFFF));
  std::vector<std::uint16_t> image = Image({{kS2 + 2, 0}});
  const std::vector<std::uint16_t> given = image;
  ASSERT_EQ(HwlWriteEepromImage(adapter_, image.data(), 1024, 0, nullptr), HWL_SUCCESS);
  EXPECT_EQ(image, given);
  ASSERT_EQ(part_.written.size(), 1024u + 2);
  EXPECT_EQ(part_.written[1023].first, 1023u);
  EXPECT_EQ(part_.written[1024], (std::pair<std::uint32_t, std::uint16_t>{kS2 + 2, 0x5753}));
  EXPECT_EQ(part_.written[1025].first, kS2 + 63);
  EXPECT_EQ(part_.words, Image());
  EXPECT_EQ(_HwlLan10oVerifyEepromChecksum(adapter_), HWL_SUCCESS);
}

// With the previous image only the words that differ are written, then the
// checksum; unless told to keep the image's address, the part's address
// goes into the image first, and only when the image holds all of it.
TEST_F(Lan10oEeprom, ImageWritesOnlyChangedWords) {
  Open();
  const struct {
    const char* name;
    std::uint32_t words;
    std::uint8_t keep;
    bool address_copied;
  } kCases[] = {
      {"address kept from the part", kS2 + 64, 0, true},
      {"the image's address", kS2 + 64, 1, false},
      {"image ends inside the address", kS2 + 7, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Replace(Image());
    std::vector<std::uint16_t> previous(part_.words.begin(), part_.words.begin() + c.words);
    std::vector<std::uint16_t> image = previous;  // of the exact size: a copy past it is caught
    image[3] = 0x3333;
    image[kS2 + 5] = 0xAAAA;
    ASSERT_EQ(HwlWriteEepromImage(adapter_, image.data(), c.words, c.keep, previous.data()), HWL_SUCCESS);
    EXPECT_EQ(image[kS2 + 5], c.address_copied ? 0x021E : 0xAAAA);
    Words expected = {{3, 0x3333}};
    if (!c.address_copied) expected.emplace_back(kS2 + 5, 0xAAAA);
    expected.emplace_back(kS2 + 2, 0x5753);
    ASSERT_EQ(part_.written.size(), expected.size() + 1);
    part_.written.pop_back();  // the checksum
    EXPECT_EQ(part_.written, expected);
  }
  // A word the part does not take ends the image write: no checksum over it.
  {
    Replace(Image());
    test::ScopedRestore polls(gLan10oPolls);
    gLan10oPolls.EepromCommand = 3;
    part_.stuck_word = 3;
    std::vector<std::uint16_t> image = part_.words;
    image[3] = 0x3333;
    image[4] = 0x4444;
    EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), 1024, 1, part_.words.data()), status::kTimeoutError);
    EXPECT_TRUE(part_.written.empty());
    part_.stuck_word = -1;
  }
  // An image into a buffer: the smaller count is copied, the address as above.
  Replace(Image());
  std::vector<std::uint16_t> image(kS2 + 8, 0x0101);
  std::vector<std::uint16_t> buffer(kS2 + 6, 0);
  ASSERT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), kS2 + 8, 0, buffer.data(), kS2 + 6), HWL_SUCCESS);
  EXPECT_EQ(buffer[kS2 + 5], 0x021E);
  EXPECT_EQ(buffer[kS2 + 4], 0x0101);
  EXPECT_EQ(image[kS2 + 7], 0x0040);
  EXPECT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), kS2 + 8, 0, nullptr, 0), status::kEepromImageIsBad);
}

// The PHY's type and address bytes: words 12 and 56 of section 2, the high
// byte for function 0 and the low byte for function 1. Types 4, 8 and above
// are external, 2 and 5 clause 22, above 10 stored as 10; a type known is
// not read again.
TEST_F(Lan10oEeprom, PhyIdentity) {
  Open();
  const struct {
    std::uint8_t function;
    std::uint16_t type_word;
    std::uint16_t address_word;
    std::uint32_t type;
    std::uint32_t address;
    std::uint8_t external;
    std::uint8_t clause22;
  } kCases[] = {
      {1, 0x0409, 0x0305, 9, 5, 1, 0}, {0, 0x0409, 0x0305, 4, 3, 1, 0}, {0, 0x2001, 0, 10, 0, 1, 0},
      {1, 0x0102, 0x0007, 2, 7, 0, 1}, {0, 0x0100, 0, 1, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "function " << int{c.function} << " word " << std::hex << c.type_word);
    Replace(Image({{kS2 + 12, c.type_word}, {kS2 + 56, c.address_word}}));
    context_->function = c.function;
    context_->phy = {};
    ASSERT_EQ(_HwlLan10oIdentifyPhy(adapter_), HWL_SUCCESS);
    EXPECT_EQ(context_->phy.type, c.type);
    EXPECT_EQ(context_->phy.address, c.address);
    EXPECT_EQ(context_->phy.external, c.external);
    EXPECT_EQ(context_->phy.clause22, c.clause22);
  }
  const std::uint32_t reads = part_.reads;
  ASSERT_EQ(_HwlLan10oIdentifyPhy(adapter_), HWL_SUCCESS);
  EXPECT_EQ(part_.reads, reads);

  // A type that does not read is not taken as identified.
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EepromCommand = 3;
  context_->phy = {};
  part_.never = true;
  EXPECT_EQ(_HwlLan10oIdentifyPhy(adapter_), status::kTimeoutError);
  EXPECT_EQ(context_->phy.type, 0u);
}

// A layout whose words cannot be read is loaded again at the next access,
// keeping what it found.
TEST_F(Lan10oEeprom, LayoutLoadsAgainAfterAFailedRead) {
  Open();
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.EepromCommand = 3;
  context_->eeprom = {};
  context_->eeprom.section_start[0] = 25;
  part_.never = true;
  std::uint16_t word = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 1, &word), status::kTimeoutError);
  EXPECT_EQ(context_->eeprom.loaded, 0);
  EXPECT_EQ(context_->eeprom.section_start[1], 0);
  part_.never = false;
  std::uint32_t idle = 0;
  (void)HwlReadMacRegister32(adapter_, 0x20, &idle);
  EXPECT_EQ(_HwlLan10oGetEepromSectionStartOffset(adapter_, 5), kStarts[4]);
  EXPECT_EQ(context_->eeprom.loaded, 1);
}

}  // namespace
}  // namespace lan10o_eeprom_test
