// PrintMessage: levels, colours, logs and paging, as the console and the
// files show them.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

class PrintMessageTest : public ::testing::Test {
 protected:
  PrintMessageTest() : use_(machine_) {
    ResetOutputState();
    std::memset(&gSettings, 0, sizeof(gSettings));
    machine_.console.attributes = 0x17;  // white on blue: the background must stay
  }
  ~PrintMessageTest() override { machine_.RunExitHandlers(); }

  std::string ErrorLog() const { return test::ReadMachineFile(machine_, "error.log"); }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(PrintMessageTest, LevelsPrintInTheirColours) {
  struct Case {
    int level;
    bool verbose;
    bool printed;
    os::WORD attributes;
  };
  const Case cases[] = {
      {0, false, true, 0x17},  {1, false, false, 0},   {2, false, false, 0},   {1, true, true, 0x17},
      {2, true, true, 0x1E},   {3, false, true, 0x1C}, {4, false, true, 0x1E}, {5, false, true, 0x1A},
  };
  for (const Case& c : cases) {
    machine_.console.text.clear();
    machine_.console.runs.clear();
    SetVerboseOutput(c.verbose ? 1 : 0);
    EXPECT_EQ(PrintMessage(c.level, "level %d\n", c.level), 0);
    if (!c.printed) {
      EXPECT_EQ(machine_.console.text, "") << c.level;
      continue;
    }
    ASSERT_EQ(machine_.console.runs.size(), 1u) << c.level;
    EXPECT_EQ(machine_.console.runs[0].text, "level " + std::to_string(c.level) + "\n");
    EXPECT_EQ(machine_.console.runs[0].attributes, c.attributes) << c.level;
    EXPECT_EQ(machine_.console.attributes, 0x17) << "colour put back after level " << c.level;
  }
}

TEST_F(PrintMessageTest, RefusesMissingOrEmptyTexts) {
  EXPECT_EQ(PrintMessage(0, nullptr), kErrMissingArgument);
  EXPECT_EQ(PrintMessage(0, "%s", ""), kErrComposeList);
  EXPECT_EQ(PrintMessage(3, "%s", ""), kErrComposeList);
  EXPECT_EQ(machine_.console.text, "");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(PrintMessageTest, RedirectedOutputIsPlainAndUnpaged) {
  machine_.console.is_character_device = false;
  SetPaging(1);
  for (int i = 0; i < 100; ++i) PrintMessage(3, "line %d\n", i);
  EXPECT_EQ(machine_.console.keys_read, 0);
  ASSERT_EQ(machine_.console.runs.size(), 1u);
  EXPECT_EQ(machine_.console.runs[0].attributes, 0x17);
}

TEST_F(PrintMessageTest, FailedWriteReports56) {
  machine_.console.write_fails = true;
  EXPECT_EQ(PrintMessage(0, "x"), kErrPrintf);
  EXPECT_EQ(machine_.console.attributes, 0x17);
}

TEST_F(PrintMessageTest, ErrorLogStartsAtTheFirstError) {
  PrintMessage(0, "before\n");
  PrintMessage(4, "warning before\n");
  EXPECT_EQ(ErrorLog(), "");
  PrintMessage(3, "first error\n");
  PrintMessage(0, "after\n");
  PrintMessage(1, "dropped verbose\n");
  PrintMessage(5, "success\n");
  CloseLogFiles();
  EXPECT_EQ(ErrorLog(), "first error\nafter\nsuccess\n");
  // Critical-error boxes are off only while writing.
  ASSERT_GE(machine_.error_mode_log.size(), 2u);
  EXPECT_EQ(machine_.error_mode_log[0], 1u);
  EXPECT_EQ(machine_.error_mode_log[1], 0u);
}

TEST_F(PrintMessageTest, ReadOnlyMediumGetsNoErrorLogText) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> free_bytes;
    std::uint32_t write_protect;
  };
  const Case cases[] = {{"disk full", 0, 0}, {"write protected", std::nullopt, 1}};
  for (const Case& c : cases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    ResetOutputState();
    machine.files.free_bytes = c.free_bytes;
    if (c.write_protect != 0) {
      machine.registry().SetDword("HKLM\\SYSTEM\\CurrentControlSet\\Control\\StorageDevicePolicies", "WriteProtect", 1);
    }
    PrintMessage(3, "an error\n");
    CloseLogFiles();
    EXPECT_EQ(test::ReadMachineFile(machine, "error.log"), "") << c.name;
    EXPECT_EQ(machine.console.text, "an error\n") << c.name;
    machine.RunExitHandlers();
  }
}

TEST_F(PrintMessageTest, ErrorLogThatCannotBeCreatedIsRetried) {
  machine_.files.create_fails = true;
  PrintMessage(3, "one\n");
  PrintMessage(3, "one more\n");
  machine_.files.create_fails = false;
  PrintMessage(0, "not logged\n");
  PrintMessage(3, "two\n");
  CloseLogFiles();
  EXPECT_EQ(ErrorLog(), "two\n");
  EXPECT_EQ(machine_.console.text, "one\none more\nnot logged\ntwo\n");
  // Said once, where it cannot be lost with the log.
  EXPECT_EQ(machine_.console.errors,
            "\nError 13: An unknown error occurred while opening the file \"error.log\"\n");
  EXPECT_TRUE(LogFailed());
}

TEST_F(PrintMessageTest, LongMessagesArePrintedAndLoggedWhole) {
  const std::string long_text(10000, 'q');
  EXPECT_EQ(PrintMessage(3, "%s|", long_text.c_str()), 0);
  CloseLogFiles();
  EXPECT_EQ(machine_.console.text, long_text + "|");
  EXPECT_EQ(ErrorLog(), long_text + "|");
}

TEST_F(PrintMessageTest, VerboseLogGetsEveryPrintedMessage) {
  std::strcpy(gSettings.VerboseLogName, "trace.log");
  ASSERT_EQ(OpenVerboseLog(), 0);
  PrintMessage(0, "shown\n");
  PrintMessage(1, "hidden\n");
  SetVerboseOutput(1);
  PrintMessage(1, "detail\n");
  machine_.RunExitHandlers();  // process exit closes the logs
  EXPECT_EQ(test::ReadMachineFile(machine_, "trace.log"), "shown\ndetail\n");
  EXPECT_EQ(machine_.files.open_streams, 0);
}

TEST_F(PrintMessageTest, AppendFailuresAreReported) {
  std::strcpy(gSettings.VerboseLogName, "trace.log");
  ASSERT_EQ(OpenVerboseLog(), 0);
  machine_.files.write_limit = machine_.files.bytes_written + 3;
  EXPECT_EQ(WriteVerboseLog("0123456789"), kErrFileWrite);
  EXPECT_EQ(AppendToLogFile("x", nullptr), 0);
  machine_.files.create_fails_for.insert("nope.log");
  std::strcpy(gSettings.VerboseLogName, "nope.log");
  EXPECT_EQ(OpenVerboseLog(), kErrOpenFile);
}

// 80 columns, 25 visible rows: a page holds 24 x 80 cells.
TEST_F(PrintMessageTest, PagingPromptsBeforeTheMessageThatOverflows) {
  SetPaging(1);
  machine_.console.keys = {'x', 'x'};
  std::string expected;
  for (int i = 1; i <= 24; ++i) {
    PrintMessage(0, "line %d\n", i);
    expected += "line " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(machine_.console.keys_read, 0);
  PrintMessage(0, "line 25\n");
  expected += "- Press any key to continue -\nline 25\n";
  EXPECT_EQ(machine_.console.keys_read, 1);
  EXPECT_EQ(machine_.console.text, expected);
}

TEST_F(PrintMessageTest, PagingFillsTheRestOfThePageFirst) {
  SetPaging(1);
  PrintMessage(0, "a\n");  // one line used
  std::string block;
  for (int i = 0; i < 30; ++i) block += "b\n";
  PrintMessage(0, "%s", block.c_str());
  // From cell 80 to the page's end (1920) is 23 lines of blanks.
  EXPECT_EQ(machine_.console.text, "a\n" + std::string(23, '\n') + "- Press any key to continue -\n" + block);
  EXPECT_EQ(machine_.console.keys_read, 1);
  // The block left 30 lines on the new page: the next line overflows it again.
  PrintMessage(0, "c\n");
  EXPECT_EQ(machine_.console.keys_read, 2);
}

TEST_F(PrintMessageTest, PagingCountsLongLinesAndCarriageReturns) {
  SetPaging(1);
  // A 200-character line without a line feed fills 200 cells: 2.5 rows.
  for (int i = 0; i < 9; ++i) PrintMessage(0, "%s", std::string(200, 'w').c_str());
  EXPECT_EQ(machine_.console.keys_read, 0);  // 1800 cells
  PrintMessage(0, "%s", std::string(200, 'w').c_str());
  EXPECT_EQ(machine_.console.keys_read, 1);  // 2000 > 1920
  // A carriage return goes back to the start of the line: no growth.
  for (int i = 0; i < 50; ++i) PrintMessage(0, "progress %d\r", i);
  EXPECT_EQ(machine_.console.keys_read, 1);
}

TEST_F(PrintMessageTest, PagingSurvivesOddGeometry) {
  struct Case {
    bool fails;
    std::int16_t bottom;
    std::int16_t width;
    int keys_after_30_lines;
  };
  // A failed query pages as 24 x 80; a one-row window and a zero-width
  // buffer are clamped to one row and one column.
  const Case cases[] = {{true, 24, 80, 1}, {false, 0, 0, 30}, {false, 0, 80, 29}};
  for (const Case& c : cases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    ResetOutputState();
    machine.console.screen_info_fails = c.fails;
    machine.console.window_bottom = c.bottom;
    machine.console.buffer_width = c.width;
    SetPaging(1);
    for (int i = 0; i < 30; ++i) PrintMessage(0, "line\n");
    EXPECT_EQ(machine.console.keys_read, c.keys_after_30_lines);
  }
}

}  // namespace
