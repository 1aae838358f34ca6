// The catalogue, reporting by category, and the bounded string routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/messages.h"
#include "console/output.h"
#include "sim/machine.h"

namespace {

struct Quote {
  int code;
  const char* text;
};
constexpr Quote kQuotes[] = {
#include "catalogue_quotes_test.inc"
};

TEST(Catalogue, HoldsEveryQuotedTextExactly) {
  for (const Quote& quote : kQuotes) {
    EXPECT_STREQ(GetMessageText(quote.code), quote.text) << "code " << quote.code;
  }
}

TEST(Catalogue, CodesOutsideTheTableGiveTheUnexpectedErrorText) {
  EXPECT_STREQ(GetMessageText(565), "Failure. Unexpected error occurred");
  EXPECT_STREQ(GetMessageText(600), "Failure. Unexpected error occurred");
  EXPECT_STREQ(GetMessageText(-1), "Failure. Unexpected error occurred");
  for (int code = 0; code < kMessageCount; ++code) {
    ASSERT_NE(GetMessageText(code), nullptr);
    if (code != 1) {
      EXPECT_NE(std::strlen(GetMessageText(code)), 0u) << code;
    }
  }
}

// The categories, written out as ranges so that a slip in the table shows.
enum class Kind { kSilent, kHeaderAndText, kTextAsFormat, kHeaderOnly, kWarning };

Kind Expected(int code) {
  struct Range {
    int first, last;
    Kind kind;
  };
  static constexpr Range kRanges[] = {
      {2, 5, Kind::kHeaderAndText},     {11, 12, Kind::kHeaderAndText},   {25, 25, Kind::kHeaderAndText},
      {43, 43, Kind::kHeaderAndText},   {46, 46, Kind::kHeaderAndText},   {76, 79, Kind::kHeaderAndText},
      {81, 86, Kind::kHeaderAndText},   {88, 88, Kind::kHeaderAndText},   {92, 102, Kind::kHeaderAndText},
      {105, 114, Kind::kHeaderAndText}, {477, 477, Kind::kHeaderAndText}, {479, 479, Kind::kHeaderAndText},
      {483, 483, Kind::kHeaderAndText}, {559, 559, Kind::kHeaderAndText}, {10, 10, Kind::kTextAsFormat},
      {13, 15, Kind::kTextAsFormat},    {80, 80, Kind::kTextAsFormat},    {89, 90, Kind::kTextAsFormat},
      {91, 91, Kind::kHeaderOnly},      {9, 9, Kind::kWarning},
  };
  for (const Range& range : kRanges) {
    if (code >= range.first && code <= range.last) return range.kind;
  }
  return Kind::kSilent;
}

std::string Report(sim::Machine& machine, int code, const char* extra) {
  machine.console.text.clear();
  machine.console.runs.clear();
  ReportError(code, extra);
  return machine.console.text;
}

TEST(ReportError, PrintsEachCodeByItsCategory) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ResetOutputState();
  for (int code = 0; code < 600; ++code) {
    const std::string printed = Report(machine, code, "EXTRA");
    const std::string header = "\nError " + std::to_string(code) + ": ";
    const std::string text = GetMessageText(code);
    switch (Expected(code)) {
      case Kind::kSilent:
        EXPECT_EQ(printed, "") << code;
        break;
      case Kind::kHeaderAndText:
        EXPECT_EQ(printed, header + text + " EXTRA\n") << code;
        break;
      case Kind::kTextAsFormat: {
        std::string body = text;
        if (const auto at = body.find("%s"); at != std::string::npos) body.replace(at, 2, "EXTRA");
        EXPECT_EQ(printed, header + body + "\n") << code;
        break;
      }
      case Kind::kHeaderOnly:
        EXPECT_EQ(printed, "\nError 91: ") << code;
        break;
      case Kind::kWarning:
        EXPECT_EQ(printed, "\nWarning 9: " + text + " EXTRA\n") << code;
        break;
    }
  }
  machine.RunExitHandlers();
}

TEST(ReportError, ExamplesAndColours) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ResetOutputState();
  EXPECT_EQ(Report(machine, 46, ""), "\nError 46: Invalid command line option(s) \n");
  EXPECT_EQ(machine.console.runs.size(), 1u);
  EXPECT_EQ(machine.console.runs[0].attributes, 0x0C);  // red with intensity
  EXPECT_EQ(Report(machine, 80, "out.log"), "\nError 80: Fail to create verbose log file out.log\n");
  EXPECT_EQ(Report(machine, 62, ""), "");
  EXPECT_EQ(Report(machine, 9, ""),
            "\nWarning 9: Error log is not created because tool is likely running on a read-only media \n");
  EXPECT_EQ(machine.console.runs[0].attributes, 0x0E);  // yellow with intensity
  machine.console.text.clear();
  ReportWarning(600, "x");
  EXPECT_EQ(machine.console.text, "\nWarning 600: Failure. Unexpected error occurred x\n");
  EXPECT_EQ(machine.console.attributes, 0x07);  // colour put back
  machine.RunExitHandlers();
}

TEST(FormatString, BoundsAndResults) {
  char small[8];
  std::memset(small, 'x', sizeof(small));
  EXPECT_EQ(FormatString(small, sizeof(small), 7, "%s", "0123456789"), kErrCompose);
  EXPECT_STREQ(small, "0123456");

  char buffer[32];
  EXPECT_EQ(FormatString(buffer, sizeof(buffer), sizeof(buffer) - 1, "%d.%d", 1, 2), 0);
  EXPECT_STREQ(buffer, "1.2");
  EXPECT_EQ(FormatString(nullptr, 8, 7, "x"), kErrMissingArgument);
  EXPECT_EQ(FormatString(buffer, sizeof(buffer), 31, nullptr), kErrMissingArgument);
  EXPECT_EQ(FormatString(buffer, 0, 7, "x"), kErrInvalidSize);
  EXPECT_EQ(FormatString(buffer, sizeof(buffer), 0, "x"), kErrInvalidSize);
  EXPECT_EQ(FormatString(buffer, sizeof(buffer), 31, "%s", ""), kErrCompose);
  // A count larger than the destination never writes past it.
  char guard[12];
  std::memset(guard, 'g', sizeof(guard));
  EXPECT_EQ(FormatString(guard, 4, 100, "%s", "abcdef"), kErrCompose);
  EXPECT_STREQ(guard, "abc");
  EXPECT_EQ(guard[4], 'g');
}

TEST(CopyBytes, BoundsAndResults) {
  char destination[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(CopyBytes(destination, 4, "wxyz", 4), 0);
  EXPECT_EQ(std::memcmp(destination, "wxyz", 4), 0);
  EXPECT_EQ(CopyBytes(destination, 4, "123456", 5), kErrMemCopy);
  EXPECT_EQ(std::memcmp(destination, "\0\0\0\0", 4), 0);
  EXPECT_EQ(CopyBytes(nullptr, 4, "1", 1), kErrMissingArgument);
  EXPECT_EQ(CopyBytes(destination, 4, nullptr, 1), kErrMissingArgument);
  EXPECT_EQ(CopyBytes(destination, 0, "1", 1), kErrInvalidSize);
  EXPECT_EQ(CopyBytes(destination, 4, "1", 0), kErrInvalidSize);
}

TEST(CopyString, BoundsAndResults) {
  char destination[6] = "zzzzz";
  EXPECT_EQ(CopyString(destination, sizeof(destination), "hello"), 0);
  EXPECT_STREQ(destination, "hello");
  EXPECT_EQ(CopyString(destination, sizeof(destination), "hello!"), kErrStrCopy);
  EXPECT_STREQ(destination, "");
  EXPECT_EQ(CopyString(nullptr, 6, "a"), kErrMissingArgument);
  EXPECT_EQ(CopyString(destination, 6, nullptr), kErrMissingArgument);
  EXPECT_EQ(CopyString(destination, 0, "a"), kErrInvalidSize);
}

}  // namespace
