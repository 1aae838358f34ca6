// The 10-gigabit module's identification answers: media type, SFP module
// class, the PHY's abilities, the largest packet, the pool mask, feature
// bit 17, the PBA number and string, the hardware information record and
// the receive addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_i_identification.h"
#include "eeprom_images.h"
#include "lan10g_api.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

// Traces the module's identification lines.
class Lan10gIdentification : public Lan10gControllerTest {
 protected:
  void SetUp() override { HwlSetDebugMask(LAN10G_TRACE_INIT); }
  void TearDown() override {
    HwlSetDebugMask(0);
    Lan10gControllerTest::TearDown();
  }
};

// The shared code's media answer the case sets.
lan10g_media g_media = lan10g_media_unknown;
lan10g_media SetMedia(lan10g_hw*) { return g_media; }

TEST_F(Lan10gIdentification, MediaTypeFollowsTheSharedCodesMedia) {
  Fit(kVelnik);
  Open();
  // The board's own media first: a backplane is SerDes.
  (void)TakeTrace();
  EXPECT_EQ(HwlGetMediaType(adapter_), 3u);
  EXPECT_TRUE(Traced(TakeTrace(), "Media type is SerDes.\n"));

  const struct {
    std::int32_t media;
    std::uint32_t answer;
    const char* trace;  // null: none
  } kCases[] = {
      {1, 1, "Media type is fiber.\n"},  {2, 1, "Media type is fiber.\n"},   {4, 1, "Media type is fiber.\n"},
      {7, 1, "Media type is fiber.\n"},  {3, 2, "Media type is QSFP.\n"},    {5, 0, "Media type is copper.\n"},
      {6, 3, "Media type is SerDes.\n"}, {0, 0xFFFF, nullptr},               {8, 0xFFFF, nullptr},
      {-1, 0xFFFF, nullptr},
  };
  hw_->mac.ops.get_media_type = SetMedia;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.media);
    g_media = static_cast<lan10g_media>(c.media);
    (void)TakeTrace();
    EXPECT_EQ(HwlGetMediaType(adapter_), c.answer);
    const std::vector<std::string> trace = TakeTrace();
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(trace, c.trace));
    } else {
      EXPECT_FALSE(Traced(trace, "Media type is"));
    }
  }
  EXPECT_EQ(HwlGetMediaType(nullptr), 0xFFFFu);
}

// The class of every module kind, and the abilities that only a plugged
// module has.
TEST_F(Lan10gIdentification, SfpClassAndAbilitiesFollowTheModule) {
  Fit(kVelnik);
  Open();
  const struct {
    std::int32_t kind;
    std::uint32_t sfp_class;
  } kCases[] = {
      {0, 0},  {3, 0},  {4, 0},  {7, 0},  {8, 0},      {9, 0},      {10, 0}, {1, 1},  {2, 1},
      {5, 1},  {6, 1},  {11, 1}, {12, 1}, {13, 1},     {14, 1},     {15, 1}, {16, 1}, {0xFFFE, 2},
      {17, 3}, {0xFFFF, 3},      {-1, 3}, {0x7FFFFFFF, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    hw_->phy.module_kind = c.kind;
    EXPECT_EQ(HwlGetSfpModuleType(adapter_), c.sfp_class);
  }

  std::uint32_t abilities = 0xDEAD;
  hw_->phy.module_kind = lan10g_module_not_present;
  EXPECT_EQ(HwlGetPhySpeedAbilities(adapter_, &abilities), HWL_SUCCESS);
  EXPECT_EQ(abilities, 0u) << "no module, no abilities";
  hw_->phy.module_kind = lan10g_module_sr;
  EXPECT_EQ(HwlGetPhySpeedAbilities(adapter_, &abilities), HWL_SUCCESS);
  EXPECT_EQ(abilities, lan10g_get_supported_physical_layer(hw_));
  EXPECT_NE(abilities, 0u);
  EXPECT_EQ(HwlGetPhySpeedAbilities(adapter_, nullptr), HWL_INVALID_PARAMETER);
}

// The largest packet is the generation's, kept in the adapter; the pool
// mask is fixed; slot 198 answers bit 17 of the supported features.
TEST_F(Lan10gIdentification, GenerationAnswers) {
  const struct {
    std::uint16_t device_id;
    std::uint32_t max_packet;
    HWL_STATUS bit17;
  } kCases[] = {{kDorran, 8128, 0}, {kVelnik, 0x3E00, 1}, {0x5400, 0x3E00, 1}, {0x5600, 0x3E00, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id);
    Fit(c.device_id);
    Open();
    adapter_->MaxPacketSize = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(HwlGetMaxPacketSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(size, c.max_packet);
    EXPECT_EQ(adapter_->MaxPacketSize, c.max_packet);
    EXPECT_EQ(HwlGetMsixVectorMask(adapter_), 0xFFFFu);
    ASSERT_NE(adapter_->Operations.ModulePrivate198, nullptr);
    EXPECT_EQ(adapter_->Operations.ModulePrivate198(adapter_), c.bit17);
    Close();
  }
}

// An NVM whose PBA words are `high` and `low`, its string section (when
// word 0x15 marks one) at 0x20.
Image PbaNvm(std::uint16_t high, std::uint16_t low) {
  Image words(0x800, 0);
  words[0x15] = high;
  words[0x16] = low;
  words[0x20] = 4;  // the length word and three words of text
  words[0x21] = 'A' << 8 | 'B';
  words[0x22] = 'C' << 8 | 'D';
  words[0x23] = 'E' << 8 | 'F';
  return Checksummed(words);
}

TEST_F(Lan10gIdentification, PbaNumberAndString) {
  Fit(kVelnik, [](sim::Lan10g& nic) { nic.UseSpi(PbaNvm(0x1234, 0x5678), 16, 64); });
  Open();
  std::uint32_t number = 0;
  EXPECT_EQ(HwlReadPbaNumber(adapter_, &number), HWL_SUCCESS);
  EXPECT_EQ(number, 0x12345678u);
  EXPECT_EQ(HwlReadPbaNumber(adapter_, nullptr), HWL_INVALID_PARAMETER);

  std::uint8_t text[16] = {};
  std::uint32_t length = sizeof text;
  EXPECT_EQ(HwlReadPbaString(adapter_, text, &length), HWL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "123456-078");

  // A short buffer is refused untouched and told the room needed.
  std::memset(text, 0x55, sizeof text);
  length = 10;
  (void)TakeTrace();
  EXPECT_EQ(HwlReadPbaString(adapter_, text, &length), status::kNotEnoughSpace);
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(text[0], 0x55);
  EXPECT_TRUE(Traced(TakeTrace(), "needs 11 bytes"));
  EXPECT_EQ(HwlReadPbaString(adapter_, text, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReadPbaString(nullptr, text, &length), status::kAdapterHandleIsInvalid);
  Close();

  // Stored as text: the string reads; the number is not there to read.
  Fit(kVelnik, [](sim::Lan10g& nic) { nic.UseSpi(PbaNvm(0xFAFA, 0x20), 16, 64); });
  Open();
  length = sizeof text;
  EXPECT_EQ(HwlReadPbaString(adapter_, text, &length), HWL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "ABCDEF");
  EXPECT_EQ(HwlReadPbaNumber(adapter_, &number), status::kFailedToReadEepromOrEepromImage);
  Close();

  // A string section past the NVM's last word is a failed read.
  Fit(kVelnik, [](sim::Lan10g& nic) { nic.UseSpi(PbaNvm(0xFAFA, 0xFFFE), 16, 64); });
  Open();
  length = sizeof text;
  EXPECT_EQ(HwlReadPbaString(adapter_, text, &length), status::kFailedToReadEepromOrEepromImage);
}

// Hardware information values on both layouts: each field from its own bit
// range, reversed, with the 7-bit fields' flags split off.
TEST_F(Lan10gIdentification, HardwareInfoRecordDecodesEachField) {
  const auto bits = [](std::initializer_list<int> list) {
    std::uint64_t value = 0;
    for (int bit : list) value |= std::uint64_t{1} << bit;
    return value;
  };
  struct Case {
    std::uint16_t device_id;
    std::uint32_t low_register;
    std::uint64_t value;
    HWL_STATUS answer;
    HwlHardwareInfo expected;
  };
  const Case kCases[] = {
      {kDorran, 0x16004, bits({0, 3, 4, 6, 12, 22, 35, 36, 42, 43, 50}), HWL_SUCCESS,
       {.Valid = 1, .F1 = 2, .F2 = 6, .F3 = 0x20, .F4 = 0x200, .F5 = 0x200, .F6 = 1, .F7 = 1, .F7Flag = 1,
        .F8 = 0, .F8Flag = 1, .F9 = 1}},
      {kVelnik, 0x1603C, bits({0, 3, 4, 6, 12, 18, 19, 20, 26, 31, 56, 63}), HWL_SUCCESS,
       {.Valid = 1, .F1 = 2, .F2 = 6, .F3 = 0x20, .F4 = 0x10, .F5 = 0x2000001, .F6 = 0, .F7 = 1, .F7Flag = 1,
        .F8 = 0x20, .F8Flag = 1, .F9 = 1}},
      // F2 decodes to 13: filled, not valid.
      {kDorran, 0x16004, bits({2, 3, 5}), status::kNotImplemented, {.F2 = 13}},
      {0x5400, 0x1603C, bits({2, 3, 5, 63}), status::kNotImplemented, {.F2 = 13, .F9 = 1}},
      // F2 12 is the last valid one.
      {0x5600, 0x1603C, bits({2, 3}), HWL_SUCCESS, {.Valid = 1, .F2 = 12}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " " << c.value);
    Fit(c.device_id);
    Open();
    nic_->registers.Set(c.low_register, static_cast<std::uint32_t>(c.value));
    nic_->registers.Set(c.low_register + 4, static_cast<std::uint32_t>(c.value >> 32));
    HwlHardwareInfo record;
    std::memset(&record, 0xAA, sizeof record);
    EXPECT_EQ(HwlGetHardwareInfoRecord(adapter_, &record), c.answer);
    HwlHardwareInfo expected = c.expected;
    expected.Value = c.value;
    EXPECT_EQ(record.Valid, expected.Valid);
    EXPECT_EQ(record.Value, expected.Value);
    EXPECT_EQ(record.F1, expected.F1);
    EXPECT_EQ(record.F2, expected.F2);
    EXPECT_EQ(record.F3, expected.F3);
    EXPECT_EQ(record.F4, expected.F4);
    EXPECT_EQ(record.F5, expected.F5);
    EXPECT_EQ(record.F6, expected.F6);
    EXPECT_EQ(record.F7, expected.F7);
    EXPECT_EQ(record.F7Flag, expected.F7Flag);
    EXPECT_EQ(record.F8, expected.F8);
    EXPECT_EQ(record.F8Flag, expected.F8Flag);
    EXPECT_EQ(record.F9, expected.F9);
    Close();
  }
}

// A zero value: "Not Implemented" and the caller's record as it was.
TEST_F(Lan10gIdentification, ZeroHardwareInfoLeavesTheRecordUntouched) {
  for (std::uint16_t device_id : {kDorran, kVelnik}) {
    Fit(device_id);
    Open();
    std::uint8_t record[40];
    std::memset(record, 0xAA, sizeof record);
    ASSERT_NE(adapter_->Operations.GetHardwareInfoRecord, nullptr);
    EXPECT_EQ(adapter_->Operations.GetHardwareInfoRecord(adapter_, record), status::kNotImplemented);
    EXPECT_TRUE(std::all_of(std::begin(record), std::end(record), [](std::uint8_t b) { return b == 0xAA; }));
    Close();
  }
}

TEST_F(Lan10gIdentification, SetReceiveAddressAtIndexKeepsToTheCount) {
  const std::uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  for (std::uint16_t device_id : {kDorran, kVelnik}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id);
    Open();
    const std::uint32_t count = HwlGetReceiveAddressCount(adapter_);
    EXPECT_EQ(count, device_id == kDorran ? 16u : 128u);
    EXPECT_EQ(HwlSetReceiveAddressAtIndex(adapter_, count - 1, address), HWL_SUCCESS);
    EXPECT_EQ(Register(sim::lan10g::ReceiveAddress(count - 1)), 0x33221102u);
    EXPECT_EQ(Register(sim::lan10g::ReceiveAddress(count - 1) + 4) & 0x8000FFFF, 0x80005544u);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlSetReceiveAddressAtIndex(adapter_, count, address), HWL_INVALID_PARAMETER);
    EXPECT_EQ(HwlSetReceiveAddressAtIndex(adapter_, 0xFFFFFFFF, address), HWL_INVALID_PARAMETER);
    EXPECT_TRUE(std::none_of(nic_->registers.log.begin(), nic_->registers.log.end(),
                             [](const sim::RegisterAccess& a) { return a.write; }));
    Close();
  }
}

// ---- the search ------------------------------------------------------------------------------------
// Receive-address entries and a queue layout the search reads through the
// operation table.
struct Entry {
  std::uint8_t address[6];
  std::uint64_t pools;
  bool valid;
};
std::vector<Entry> g_entries;
std::uint32_t g_divisor = 1;
std::uint8_t g_by_division = 0;

HWL_STATUS EntryAt(HwlAdapter*, std::uint32_t index, std::uint8_t* address, std::uint64_t* pool, std::uint8_t* valid) {
  if (index >= g_entries.size()) return HWL_INVALID_PARAMETER;
  std::memcpy(address, g_entries[index].address, 6);
  *pool = g_entries[index].pools;
  *valid = g_entries[index].valid ? 1 : 0;
  return HWL_SUCCESS;
}
std::uint32_t Layout(HwlAdapter*, std::uint32_t* pools, std::uint32_t*, std::uint8_t* by_division) {
  if (pools != nullptr) *pools = g_divisor;
  if (by_division != nullptr) *by_division = g_by_division;
  return 0;
}
std::uint32_t EntryCount(HwlAdapter*) { return static_cast<std::uint32_t>(g_entries.size()); }

constexpr std::uint8_t kWanted[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
constexpr std::uint8_t kOtherMac[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEF};

TEST_F(Lan10gIdentification, FindReceiveAddressByPool) {
  struct Case {
    const char* what;
    bool dorran;
    std::uint32_t divisor;
    std::uint8_t by_division;
    std::vector<Entry> entries;
    std::uint32_t pool;
    bool found;
    const std::uint8_t* stored;  // every entry's address
  };
  const Case kCases[] = {
      {"dorran: the pool word is the pool", true, 4, 0, {{{}, 0, true}, {{}, 6, true}}, 6, true, kWanted},
      {"dorran: or the pool modulo the divisor", true, 4, 0, {{{}, 2, true}}, 6, true, kWanted},
      {"dorran: another pool", true, 4, 0, {{{}, 3, true}}, 6, false, kWanted},
      {"dorran: an invalid entry", true, 4, 0, {{{}, 6, false}}, 6, false, kWanted},
      {"later: the pool's bit modulo the divisor", false, 8, 0, {{{}, 1u << 3, true}}, 11, true, kWanted},
      {"later: the pool's bit by division", false, 4, 1, {{{}, 1u << 2, true}}, 11, true, kWanted},
      {"later: the bit not set", false, 8, 0, {{{}, 1u << 2, true}}, 11, false, kWanted},
      {"later: bit 63", false, 64, 0, {{{}, std::uint64_t{1} << 63, true}}, 63, true, kWanted},
      // Bit 64 is past the word, not bit 0 again.
      {"later: a pool bit past 63", false, 1, 1, {{{}, 1, true}}, 64, false, kWanted},
      {"later: far past 63", false, 1, 1, {{{}, ~std::uint64_t{0}, true}}, 200, false, kWanted},
      {"a divisor of 0 takes the pool whole", false, 0, 0, {{{}, 1u << 5, true}}, 5, true, kWanted},
      {"another address", false, 8, 0, {{{}, 1u << 3, true}}, 3, false, kOtherMac},
  };
  Fit(kVelnik);
  Open();
  adapter_->Operations.GetReceiveAddress = EntryAt;
  adapter_->Operations.GetQueueLayout = Layout;
  adapter_->Operations.GetReceiveAddressCount = EntryCount;
  const std::uint32_t own_type = adapter_->MacType;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    g_entries = c.entries;
    for (Entry& e : g_entries) std::memcpy(e.address, c.stored, 6);
    g_divisor = c.divisor;
    g_by_division = c.by_division;
    adapter_->MacType = c.dorran ? LAN10G_CODE_DORRAN : own_type;
    EXPECT_EQ(HwlFindReceiveAddress(adapter_, kWanted, c.pool), c.found);
  }
  adapter_->MacType = own_type;
  g_entries.clear();
}

}  // namespace
}  // namespace lan10g_test
