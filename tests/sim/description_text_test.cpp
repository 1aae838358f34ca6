// A description's text is checked before the TOML parser reads it: texts the
// parser cannot take (it asserts, misreads or recurses without bound) get a
// syntax error with the line and column instead.
#include <string>

#include <gtest/gtest.h>

#include "sim/core/limits.h"
#include "sim/machine.h"

namespace {

std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(DescriptionText, MalformedTextsGetALineAndColumn) {
  const struct {
    std::string toml;
    std::string error;
  } cases[] = {
      // Table headers cut short (the parser asserts on a header with no key).
      {"[", "t.toml:1:2: expected a key"},
      {"[{", "t.toml:1:2: expected a key"},
      {"[]\n", "t.toml:1:2: expected a key"},
      {"[a", "t.toml:1:3: expected ']'"},
      {"[[a]\n", "t.toml:1:5: expected ']]'"},
      {"[a]]\n", "t.toml:1:4: expected the end of the line"},
      {"a = 1\n[\n", "t.toml:2:2: expected a key"},
      {"[a.]\n", "t.toml:1:4: expected a key"},
      // Non-ASCII characters outside strings and comments, and in keys (the
      // parser misreads them where it looks for white space).
      {"\xC3\xA9 = 1\n", "t.toml:1:1: a non-ASCII character outside a string or comment"},
      {"[os]\n\xC2\xA0major = 1\n", "t.toml:2:1: a non-ASCII character outside a string or comment"},
      {"[os]\nmajor = 1\xC2\xA0\n", "t.toml:2:10: a non-ASCII character outside a string or comment"},
      {"[os]\nmajor\xE3\x80\x80= 1\n", "t.toml:2:6: a non-ASCII character outside a string or comment"},
      {"a = [1,\xC2\xA0 2]\n", "t.toml:1:8: a non-ASCII character outside a string or comment"},
      {"\"\xC3\xA9\" = 1\n", "t.toml:1:2: a key holds a non-ASCII character"},
      {"[tactor.features.'G\xC3\xA9r\xC3\xA4t']\n", "t.toml:1:20: a key holds a non-ASCII character"},
      {"a = \"\"\"\\\n  \xC3\xA9\"\"\"\n", "t.toml:2:3: a non-ASCII character right after a line-ending backslash"},
      {"a = \"\\\xC3\xA9\"\n", "t.toml:1:7: a backslash is not followed by an escape"},
      // Bytes that are not UTF-8, and control characters.
      {"a = \"\xFF\"\n", "t.toml:1:6: invalid UTF-8"},
      {"a = \"\xC0\xAF\"\n", "t.toml:1:6: invalid UTF-8"},          // overlong
      {"a = \"\xED\xA0\x80\"\n", "t.toml:1:6: invalid UTF-8"},      // a surrogate
      {"a = \"\xF4\x90\x80\x80\"\n", "t.toml:1:6: invalid UTF-8"},  // past U+10FFFF
      {"a = \"\xE2\x82\"\n", "t.toml:1:6: invalid UTF-8"},          // cut short
      {"# \xFF\n", "t.toml:1:3: invalid UTF-8"},
      {"a = \"\x01\"\n", "t.toml:1:6: a control character (code 1)"},
      {std::string("a = 1 #\0\n", 9), "t.toml:1:8: a control character (code 0)"},
      {"a = 1\rb = 2\n", "t.toml:1:6: a carriage return without a line feed"},
      // After quotes and backslashes that end nothing where they stand.
      {"# a 'b' \"c\" \\d \x01\n", "t.toml:1:16: a control character (code 1)"},
      {"a = 'x\\\"y\x01'\n", "t.toml:1:10: a control character (code 1)"},
      {"a = \"x'y\\\"z\x7F\"\n", "t.toml:1:12: a control character (code 127)"},
      // Strings, arrays and inline tables left open.
      {"a = \"x", "t.toml:1:7: a string is not closed"},
      {"a = \"x\nb = 1\n", "t.toml:1:7: a string is not closed on its line"},
      {"a = '''x\n", "t.toml:2:1: a string is not closed"},
      {"a = \"\"\"x\"\"\"\"\"\"\n", "t.toml:1:9: too many quotes at the end of a multi-line string"},
      {"a = [1, 2", "t.toml:1:10: expected ',' or ']'"},
      {"a = { b = 1", "t.toml:1:12: expected ',' or '}'"},
      {"a = { b = 1,\n c = 2 }\n", "t.toml:1:13: expected a key"},
      {"a = \n", "t.toml:1:5: expected a value"},
      {"a = 1 2\n", "t.toml:1:7: expected the end of the line"},
      // Dates and times: no key takes one, and the parser asserts on some.
      {"a = 1979-05-27T:\n", "t.toml:1:5: a date or time, which no key takes"},
      {"a = 07:32:00\n", "t.toml:1:5: a date or time, which no key takes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml.substr(0, 40));
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error);
  }
}

// Whatever the text holds, the error is one line: control characters in
// keys, file names and the parser's own messages are escaped.
TEST(DescriptionText, ErrorsAreOneLine) {
  const struct {
    std::string toml;
    std::string error;
  } cases[] = {
      {"a = t\n", "t.toml:1:6: Error while parsing boolean: expected 'true', saw 't\\n'"},
      {"[tactor.features]\n\"a\\u0001b\" = 5\n", "t.toml:2: key 'tactor.features.\"a\\u0001b\"': expected a string"},
      {"[smbios]\nfile = \"a\\nb\"\n", "t.toml:2: key 'smbios.file': a\\nb: cannot be read"},
      {"[[smbios.structure]]\ntype = 1\ndata = \"0\u00e9\"\n",
       "t.toml:3: key 'smbios.structure[0].data': expected hexadecimal digits, found '\xC3\xA9'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error);
  }
  sim::Machine machine;
  EXPECT_EQ(machine.LoadDescription("[oss]\n", "a\nb.toml"), "a\\nb.toml:1: key 'oss': unknown section");
}

// Deep nesting overflows the parser's stack, and many small values exhaust
// memory: both are refused before the parser starts.
TEST(DescriptionText, NestingAndCountsAreBounded) {
  const std::string deep = "nested more than " + std::to_string(sim::kMaxDescriptionDepth) + " levels deep";
  const struct {
    std::string name;
    std::string toml;
    std::string error;
  } cases[] = {
      {"dotted key", Repeated("a.", 20000) + "a = 1\n", "t.toml:1:201: " + deep},
      {"table header", "[" + Repeated("a.", 20000) + "a]\n", "t.toml:1:202: " + deep},
      {"header and key", "[" + Repeated("a.", 60) + "a]\n" + Repeated("b.", 60) + "b = 1\n", "t.toml:2:79: " + deep},
      {"arrays", "a = " + Repeated("[", 20000), "t.toml:1:104: " + deep},
      {"inline tables", "a = " + Repeated("{b = ", 20000), "t.toml:1:251: " + deep},
      {"array of tables", "[[" + Repeated("a.", 99) + "a]]\n", "t.toml:1:204: " + deep},
      {"values", "a = [" + Repeated("0,", 400000) + "]\n",
       "t.toml:1:" + std::to_string(6 + 2 * (sim::kMaxDescriptionItems - 2)) + ": more than " +
           std::to_string(sim::kMaxDescriptionItems) + " keys and values"},
      {"text", std::string(sim::kMaxDescriptionBytes + 1, '#'),
       "t.toml: is larger than " + std::to_string(sim::kMaxDescriptionBytes) + " bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error);
  }

  // Up to the bound, nesting reaches the parser and the reader.
  for (const std::string& at_bound :
       {"[" + Repeated("a.", 98) + "a]\nb = 1\n", "a = " + Repeated("[", 99) + Repeated("]", 99) + "\n",
        "a = " + Repeated("{ b = ", 49) + "1" + Repeated(" }", 49) + "\n"}) {
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(at_bound, "t.toml"), "t.toml:1: key 'a': unknown section");
  }
}

// What TOML allows and descriptions use still loads: a byte-order mark, CRLF
// line ends, non-ASCII text in strings and comments, every kind of string.
TEST(DescriptionText, WellFormedTextsStillLoad) {
  sim::Machine machine;
  const std::string text =
      "\xEF\xBB\xBF# Ger\xC3\xA4t \xE2\x80\x94 a comment\r\n"
      "[os]\r\n"
      "service_pack = \"\xC3\x9C" "berarbeitung 1\"  # \xC3\xBC\r\n"
      "build = 1_000\r\n"
      "[tactor]\r\n"
      "help = \"\"\"\\\r\n"
      "    Line one \\u00e9\r\n"
      "\"\"\"\r\n"
      "[tactor.features]\r\n"
      "'Sensor Count' = '''4 \"quoted\" '''''\r\n"
      "\"FW\\tVersion\" = 'FW: 1.2 \xE2\x80\x93 ok'\r\n"
      "[ registry . 'HKLM\\A' ]\r\n"
      "\"\" = { sz = \"default\" }\r\n"
      "List = { multi_sz = [\r\n"
      "  \"one\",  # first\r\n"
      "  \"two\",\r\n"
      "] }\r\n";
  ASSERT_EQ(machine.LoadDescription(text, "t.toml"), "");
  EXPECT_EQ(machine.os_identity().service_pack, "\xC3\x9C" "berarbeitung 1");
  EXPECT_EQ(machine.os_identity().build, 1000u);
  EXPECT_EQ(machine.tactor().help, "Line one \xC3\xA9\n");
  EXPECT_EQ(machine.tactor().features.at("Sensor Count"), "4 \"quoted\" ''");
  EXPECT_EQ(machine.tactor().features.at("FW\tVersion"), "FW: 1.2 \xE2\x80\x93 ok");
  const auto& key = machine.registry().keys.at(sim::Registry::Normalise("HKLM\\A"));
  EXPECT_EQ(key.values.size(), 2u);
}

}  // namespace
