// Reading a 16-bit number from the registry: a DWORD's low word, the number
// a text starts with (hexadecimal after "0x"), a text without digits giving
// its first byte, and the values and failures that leave the number alone.
#include "platform/registry_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/registry.h"
#include "sim/machine.h"

namespace {

constexpr char kKey[] = "HKLM\\SOFTWARE\\Arvane\\Padsense";
constexpr char kSubKey[] = "SOFTWARE\\Arvane\\Padsense";
constexpr std::int16_t kUntouched = 0x5A5A;

TEST(ReadRegistryNumber, Values) {
  using Setup = std::function<void(sim::Registry&)>;
  const auto text = [](std::string value) { return [value](sim::Registry& r) { r.SetString(kKey, "V", value); }; };
  const auto dword = [](std::uint32_t value) { return [value](sim::Registry& r) { r.SetDword(kKey, "V", value); }; };
  const auto typed = [](os::DWORD type, std::vector<std::uint8_t> data) {
    return [type, data](sim::Registry& r) { r.SetBinary(kKey, "V", type, data); };
  };
  // 259 zeros and a five, with no terminator: the whole 260 bytes are read, no more.
  std::vector<std::uint8_t> unterminated(259, '0');
  unterminated.push_back('5');
  const struct Case {
    const char* name;
    Setup setup;
    long result;
    std::int16_t number;
  } kCases[] = {
      {"hexadecimal", text("0x1A2B"), 0, 0x1A2B},
      {"hexadecimal, capital X", text("0X00ff"), 0, 0xFF},
      {"decimal", text("1234"), 0, 1234},
      {"decimal, digits first only", text("12abc"), 0, 12},
      {"decimal beyond 16 bits keeps the low word", text("70000"), 0, 70000 - 65536},
      {"a sign is not a digit", text("-5"), 0, '-'},
      {"no digits, top bit set: sign-extended", text("\xC8text"), 0, -56},
      {"no digits", text("abc"), 0, 'a'},
      {"empty text", text(""), 0, 0},
      {"expandable text", typed(os::REG_EXPAND_SZ, {'4', '2', 0}), 0, 42},
      {"text without its terminator", typed(os::REG_SZ, unterminated), 0, 5},
      {"text longer than the buffer", text(std::string(261, '1')), os::ERROR_MORE_DATA, kUntouched},
      {"DWORD", dword(10), 0, 10},
      {"DWORD above one byte", dword(300), 0, 300},
      {"DWORD above 16 bits keeps the low word", dword(0x12345), 0, 0x2345},
      {"DWORD all ones", dword(0xFFFF), 0, -1},
      {"binary value refused", typed(os::REG_BINARY, {'1', '2', 0}), os::ERROR_UNSUPPORTED_TYPE, kUntouched},
      {"QWORD refused", typed(os::REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}), os::ERROR_UNSUPPORTED_TYPE, kUntouched},
      {"DWORD of the wrong size refused", typed(os::REG_DWORD, {1, 0}), os::ERROR_UNSUPPORTED_TYPE, kUntouched},
      {"no such value", [](sim::Registry& r) { r.Key(kKey); }, os::ERROR_FILE_NOT_FOUND, kUntouched},
      {"no such key", [](sim::Registry&) {}, os::ERROR_FILE_NOT_FOUND, kUntouched},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    c.setup(machine.registry());
    std::int16_t number = kUntouched;
    EXPECT_EQ(ReadRegistryNumber(kSubKey, "V", &number), c.result);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(machine.registry().open_keys, 0);
  }
}

TEST(ReadRegistryNumber, MissingOutputIsRefused) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.registry().SetDword(kKey, "V", 1);
  EXPECT_EQ(ReadRegistryNumber(kSubKey, "V", nullptr), os::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(machine.registry().open_keys, 0);
}

}  // namespace
