// Case folding, trimming and the yes/no question.
#include <gtest/gtest.h>

#include <string>

#include "console/output.h"
#include "sim/machine.h"

namespace {

TEST(TrimSpaces, RemovesBlanksOnBothSides) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"  word  ", "word"}, {"    ", ""}, {"\tvalue \r\n", "value"}, {"a", "a"}, {" a b ", "a b"},
                        {"", ""}};
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_STREQ(TrimSpaces(text.data()), c.out) << '"' << c.in << '"';
  }
  EXPECT_EQ(TrimSpaces(nullptr), nullptr);
}

TEST(LowerCaseString, FoldsInPlace) {
  char text[] = "Local FWUpdate 2";
  EXPECT_EQ(LowerCaseString(text), 0);
  EXPECT_STREQ(text, "local fwupdate 2");
  char empty[] = "";
  EXPECT_EQ(LowerCaseString(empty), 2);
  EXPECT_EQ(LowerCaseString(nullptr), 2);
}

TEST(AskYesNo, AnswersFromStandardInput) {
  const std::string question = "Do you want to truncate the data and continue? Y/<N> or q to quit : ";
  const std::string invalid = "User response was invalid. Please select from the correct responses. \n";
  struct Case {
    const char* input;
    std::uint8_t answer;
    int questions;
    int invalid_replies;
  };
  const Case cases[] = {
      {"Y\n", 1, 1, 0},         {"n\n", 2, 1, 0},          {"q\n", 3, 1, 0},
      {"\n", 2, 1, 0},          {"\r\n", 2, 1, 0},         {"maybe\nn\n", 2, 2, 1},
      {"yes\ny\n", 1, 2, 1},    {"toolongline\nY\n", 1, 2, 1},
      {"", 3, 1, 0},            {"maybe", 3, 2, 1},  // input that ends gives no answer: quit
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    ResetOutputState();
    machine.console.input = c.input;
    std::uint8_t answer = 0;
    EXPECT_EQ(AskYesNo(&answer, 0), 0);
    EXPECT_EQ(answer, c.answer) << c.input;
    std::string expected;
    for (int i = 0; i < c.questions; ++i) {
      expected += question;
      if (i < c.invalid_replies) expected += invalid;
    }
    EXPECT_EQ(machine.console.text, expected + "\n") << c.input;
    machine.RunExitHandlers();
  }
}

TEST(AskYesNo, AutomaticYesAndMissingAnswer) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ResetOutputState();
  std::uint8_t answer = 0;
  EXPECT_EQ(AskYesNo(&answer, 1), 0);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(machine.console.text, "Y \n\n");
  EXPECT_EQ(AskYesNo(nullptr, 0), 2);
}

}  // namespace
