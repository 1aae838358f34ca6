// Status words: their layout, the library's codes with their texts, and the
// registry that keeps the first text of each word.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hwl_internal.h"
#include "hwl_status.h"

namespace {

// A code's text is there before the library builds the code; once built, the
// registered text wins (a word with two texts answers the first row's until
// one is built).
// First in the file: the suite shares one process, and this needs words no
// test has built yet.
TEST(StatusWords, TextsOfCodesNotYetBuilt) {
  EXPECT_STREQ(HwlGetStatusMessage(HWL_NOT_ENOUGH_SPACE), "Not enough space");
  EXPECT_STREQ(HwlGetStatusMessage(0x086A200Eu), "Flash ID is unknown");
  EXPECT_STREQ(HwlGetStatusMessage(0xC86A8010u), "Debug Stack Space Is Full");
  EXPECT_STREQ(HwlGetStatusMessage(0xC86A2011u), "Flash read failed");
  EXPECT_EQ(HwlGetStatusMessage(0xC86A2012u), nullptr);  // a gap in the list
  EXPECT_EQ(HwlGetStatusMessage(0x486A0002u), nullptr);  // a code's number at another severity
  EXPECT_EQ(HwlMakeStatus(3, 10, 0x0004, "another text"), HWL_TIMEOUT_ERROR);
  EXPECT_STREQ(HwlGetStatusMessage(HWL_TIMEOUT_ERROR), "another text");
}

TEST(StatusWords, Layout) {
  EXPECT_EQ(HwlMakeStatus(0, 10, 0, "ignored"), 0u);
  EXPECT_STREQ(HwlGetStatusMessage(0), "Success");
  EXPECT_EQ(HwlMakeStatus(0, 10, 0x200E, "Flash ID is unknown"), 0x086A200Eu);
  EXPECT_EQ(HwlMakeStatus(3, 10, 0x8009, "Access Denied"), 0xC86A8009u);
  EXPECT_EQ(HwlMakeStatus(3, 5, 0x12, "another facility"), 0xC8650012u);
  EXPECT_STREQ(HwlGetStatusMessage(1), "A parameter was invalid");
  EXPECT_EQ(HwlGetStatusMessage(2), nullptr);
  EXPECT_EQ(HwlGetStatusMessage(0xC86A7777u), nullptr);
}

// Every code of the library builds its word and reads back its text; the two
// words with two texts keep the one built first.
TEST(StatusWords, TheLibrarysCodes) {
  std::set<HWL_STATUS> words;
  for (const HwlStatusText* code : kHwlStatusTexts) {
    const HWL_STATUS word = HwlStatus(*code);
    EXPECT_EQ(word, code->word) << code->text;
    words.insert(word);
  }
  EXPECT_EQ(words.size(), 87u);
  EXPECT_STREQ(HwlGetStatusMessage(0xC86A8009u), "Access Denied");
  EXPECT_STREQ(HwlGetStatusMessage(0x086A200Eu), "Flash ID is unknown");
  // Read before write in the list: the read text stays.
  EXPECT_EQ(HwlStatus(kHwlFlashWriteFailed), 0xC86A2011u);
  EXPECT_STREQ(HwlGetStatusMessage(0xC86A2011u), "Flash read failed");
  EXPECT_STREQ(HwlGetStatusMessage(0xC86A202Du), "Failed to calculate Manageability CRC/Checksum.");
}

// The registry holds 1000 words: later words are still built, without a text.
// (Each test runs in a process of its own, so the full registry stays here.)
TEST(StatusWords, FullRegistry) {
  // Only filling the registry matters here.
  (void)HwlStatus(kHwlAccessDenied);
  for (std::uint32_t code = 0; code < 1000; ++code) (void)HwlMakeStatus(3, 11, code, "filler");
  const HWL_STATUS late = HwlMakeStatus(3, 12, 0x1234, "too late");
  EXPECT_EQ(late, 0xC86C1234u);
  EXPECT_EQ(HwlGetStatusMessage(late), nullptr);
  EXPECT_STREQ(HwlGetStatusMessage(0xC86A8009u), "Access Denied");
}

}  // namespace
