// Firmware status decoding: every field's line, the phase-status names with
// their gaps, the output contract, and the printed register block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "console/output.h"
#include "report/fw_status_decode.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

struct StatusGoldenCase {
  const char* golden;
  FwStatusSet words;  // FWSTS1 .. FWSTS6
};

// The golden texts were written from the field tables, not from this code.
const StatusGoldenCase kGoldenCases[] = {
    {"fwsts_normal.txt", {0x00000245, 0x10000000, 0x00000070, 0x01E00004, 0x12345678, 0x80000000}},
    {"fwsts_phase3_named.txt", {0x0000000E, 0x307B0004, 0x00000030, 0x00C00000, 0, 0x40000000}},
    {"fwsts_phase3_gap.txt", {0x000960C0, 0x30450000, 0x00000030, 0x00000000, 0, 0xC0000000}},
    {"fwsts_phase0_gap.txt", {0x00030010, 0x00FA0040, 0x00000030, 0x00400000, 0, 0x00000000}},
    {"fwsts_phase2_named.txt", {0x00042283, 0x201D0006, 0x000000B0, 0x00A00000, 0, 0x3FFFFFFF}},
    {"fwsts_phase5_gap.txt", {0x00015507, 0x500C0002, 0x00000030, 0x01A00000, 0, 0x40000000}},
    {"fwsts_all_ones.txt", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFBF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    {"fwsts_longest.txt", {0x0005F5EC, 0x200F0042, 0x00000030, 0x00E00000, 0, 0x80000000}},
};

std::string Golden(const char* name) { return test::ReadGolden(std::string("tool/golden/") + name); }

std::string Decode(const FwStatusSet& s) {
  char output[kFwStatusDecodeSize];
  std::memset(output, 'x', sizeof(output));
  const std::size_t length = DecodeFwStatus(s.FWSTS1, s.FWSTS6, s.FWSTS2, s.FWSTS3, s.FWSTS4, output, sizeof(output));
  EXPECT_EQ(length, std::strlen(output));
  return std::string(output, length);
}

TEST(FwStatusDecodeTest, DecodesRegisterSetsAsTheGoldenTexts) {
  for (const StatusGoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.golden);
    const std::string golden = Golden(c.golden);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Decode(c.words), golden);
  }
}

TEST(FwStatusDecodeTest, LongestCombinationIsTheComputedWorstCaseAndFits) {
  const std::string longest = Golden("fwsts_longest.txt");
  EXPECT_GT(longest.size(), 1023u);
  EXPECT_EQ(longest.size(), LongestFwStatusDecoding());
  EXPECT_LT(LongestFwStatusDecoding(), kFwStatusDecodeSize);
}

std::string PhaseStatusLine(const char* name) { return std::string("  PhaseStatus:") + std::string(32, ' ') + name + "\n"; }

TEST(FwStatusDecodeTest, PhaseStatusNamesFollowTheirCodesAcrossGaps) {
  struct Case {
    std::uint32_t phase;
    std::uint32_t code;
    const char* name;  // nullptr: no phase-status line
  };
  const Case cases[] = {
      {0, 0, "BEGIN"},
      {0, 21, "PG_EXIT_KERNEL_LOAD"},
      {0, 22, "UNKNOWN"},
      {0, 240, "UNKNOWN"},
      {0, 241, "PROTECTED_START"},
      {0, 246, "AFTER_SRAM_INIT"},
      {0, 247, "UNKNOWN"},
      {0, 253, "UNKNOWN"},
      {0, 254, "NUX_HALT"},
      {0, 255, "DO_RESET"},
      {2, 0, "BEGIN"},
      {2, 21, "NON-COMP_EXCEPTION"},
      {2, 29, "PM_GO_DS3_RCVD"},
      {2, 30, "UNKNOWN"},
      {3, 0, "BEGIN"},
      {3, 54, "HALT_UPON_FIPS_CRYPTO_DRV_ERR"},
      {3, 68, "HOST_ERROR"},
      {3, 69, "UNKNOWN"},
      {3, 70, "FTP_LOAD_ERROR"},
      {3, 76, "POLL_CPURST_DEASSERT_BEGIN"},
      {3, 77, "UNKNOWN"},
      {3, 122, "UNKNOWN"},
      {3, 123, "STRELL ID MISMATCH"},
      {3, 124, "UNKNOWN"},
      {5, 0, "START"},
      {5, 11, "PIDS_MANIFEST_MARKER_NOT_FOUND"},
      {5, 12, "UNKNOWN"},
      {5, 13, "PIDS_MODULE_NOT_FOUND"},
      {5, 17, "FAILED_TO_VALIDATE_PIDS_MARKER"},
      {5, 18, "UNKNOWN"},
      {1, 0, nullptr},
      {4, 0, nullptr},
      {6, 0, nullptr},
      {8, 0, nullptr},
      {9, 0, nullptr},
      {15, 0x7B, nullptr},
  };
  for (const Case& c : cases) {
    // Bits outside the phase and the code must not matter.
    const std::uint32_t fwsts2 = (c.phase << 28) | (c.code << 16) | 0x0F00FFFF;
    std::string text = "before\n";
    EXPECT_EQ(DecodePhaseStatus(fwsts2, text), 0);
    const std::string expected = c.name == nullptr ? "" : PhaseStatusLine(c.name);
    EXPECT_EQ(text, "before\n" + expected) << "phase " << c.phase << " code " << c.code;
  }
}

TEST(FwStatusDecodeTest, FuseLinesReadNotApplicableWhateverFwsts4Holds) {
  for (std::uint32_t fwsts3 : {0x00u, 0x20u, 0x40u, 0x70u, 0xFFFFFF8Fu}) {
    for (std::uint32_t fwsts4 : {0x00000000u, 0x00C00000u, 0x01E00000u}) {
      std::string text;
      EXPECT_EQ(DecodeFuseStatus(fwsts4, fwsts3, text), 0);
      EXPECT_EQ(text, std::string("  SPI Flash Log:") + std::string(30, ' ') + "Not Present\n" +
                          "  FPF HW Source value:" + std::string(24, ' ') + "Not Applicable\n" +
                          "  Warden FPF Fusing Patch Status:" + std::string(13, ' ') +
                          "Warden FPF Fusing patch NOT applicable\n")
          << std::hex << fwsts3 << " " << fwsts4;
    }
  }
}

TEST(FwStatusDecodeTest, OutputMustHoldTheTextAndItsTerminator) {
  const FwStatusSet& s = kGoldenCases[0].words;
  const std::string golden = Golden(kGoldenCases[0].golden);
  char output[kFwStatusDecodeSize];
  EXPECT_EQ(DecodeFwStatus(s.FWSTS1, s.FWSTS6, s.FWSTS2, s.FWSTS3, s.FWSTS4, nullptr, sizeof(output)), 0u);
  EXPECT_EQ(DecodeFwStatus(s.FWSTS1, s.FWSTS6, s.FWSTS2, s.FWSTS3, s.FWSTS4, output, 0), 0u);
  EXPECT_EQ(DecodeFwStatus(s.FWSTS1, s.FWSTS6, s.FWSTS2, s.FWSTS3, s.FWSTS4, output, golden.size()), 0u);
  EXPECT_EQ(DecodeFwStatus(s.FWSTS1, s.FWSTS6, s.FWSTS2, s.FWSTS3, s.FWSTS4, output, golden.size() + 1),
            golden.size());
  EXPECT_EQ(std::string(output), golden);
}

TEST(FwStatusDecodeTest, PrintsTheRegistersThenTheWholeDecoding) {
  const StatusGoldenCase* cases[] = {&kGoldenCases[0], &kGoldenCases[std::size(kGoldenCases) - 1]};
  const std::string headers[] = {
      "FW Status Register1: 0x00000245\n"
      "FW Status Register2: 0x10000000\n"
      "FW Status Register3: 0x00000070\n"
      "FW Status Register4: 0x01E00004\n"
      "FW Status Register5: 0x12345678\n"
      "FW Status Register6: 0x80000000\n\n",
      "FW Status Register1: 0x0005F5EC\n"
      "FW Status Register2: 0x200F0042\n"
      "FW Status Register3: 0x00000030\n"
      "FW Status Register4: 0x00E00000\n"
      "FW Status Register5: 0x00000000\n"
      "FW Status Register6: 0x80000000\n\n",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i]->golden);
    sim::Machine m;
    sim::ScopedMachine use(m);
    ResetOutputState();
    PrintFwStatus(cases[i]->words);
    EXPECT_EQ(m.console.text, headers[i] + Golden(cases[i]->golden));
    m.RunExitHandlers();
  }
}

}  // namespace
