// Showing NVAR values: stored for the getters, printed, written and
// compared, through every handler family, with bad values held to the bytes
// they have.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "console/output.h"
#include "os/files.h"
#include "report/nvar_display.h"
#include "report/nvar_table.h"
#include "sim/machine.h"
#include "support/nvar_machines.h"
#include "support/quilmet_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const NvarEntry& Row(const char* name) {
  for (const NvarEntry& row : NvarTable) {
    if (std::strcmp(row.display_name, name) == 0) return row;
  }
  ADD_FAILURE() << "no row " << name;
  return NvarTable[kNvarRowCount - 1];
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

class NvarDisplayTest : public ::testing::Test {
 protected:
  NvarDisplayTest() : use_(machine_) {
    ResetOutputState();
    SetVerboseOutput(1);
  }
  ~NvarDisplayTest() override {
    SetNvarQuery(nullptr);
    SetNvarOutputFile(nullptr);
  }

  // Runs the row's handler as ShowNvarVariable does (mode 4).
  int Store(const char* name, const Bytes& value, NvarResult* result) {
    *result = NvarResult{};
    const NvarEntry& row = Row(name);
    return row.handler(&row, value.data(), static_cast<std::uint32_t>(value.size()), kNvarStore, result, 0);
  }
  // Runs the row's handler in a console mode; returns what was printed.
  std::string Show(const char* name, const Bytes& value, int mode = kNvarPrint, const void* target = nullptr,
                   std::uint32_t target_length = 0, int* result = nullptr) {
    machine_.console.text.clear();
    const NvarEntry& row = Row(name);
    const int r = row.handler(&row, value.data(), static_cast<std::uint32_t>(value.size()), mode,
                              const_cast<void*>(target), target_length);
    if (result != nullptr) *result = r;
    return machine_.console.text;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

std::string TextOf(const NvarResult& result) { return std::string(result.text, strnlen(result.text, kNvarTextSize)); }

TEST_F(NvarDisplayTest, StoresForTheGetters) {
  Bytes port32(32);
  for (std::size_t i = 0; i < port32.size(); ++i) port32[i] = static_cast<std::uint8_t>(i + 1);
  const struct {
    const char* row;
    Bytes value;
    std::uint8_t kind, length;
    Bytes raw;
    std::string text;
  } kCases[] = {
      {"Arvane(R) Lockbox Supported", {0x01}, 2, 1, {1, 0, 0, 0}, "Enabled"},
      {"Lockbox Override Enforcement", {0x00}, 2, 1, {0, 0, 0, 0}, "Disabled"},
      {"NFC SMBus Address", {0x29}, 2, 1, {0x29, 0, 0, 0}, "0x29 - NXP"},
      {"NFC SMBus Address", {0x55}, 2, 1, {0x55, 0, 0, 0}, "\x55"},  // no name: the byte itself
      {"RCFG/ZTC", {0x07}, 0, 1, {7, 0, 0, 0}, ""},
      {"Config Server IPv6/IPv4 Port", {0x34, 0x12}, 3, 2, {0x34, 0x12, 0, 0}, ""},
      {"OEM Tag", {1, 2, 3, 4}, 3, 4, {1, 2, 3, 4}, ""},
      {"MCTP EC Address", {1, 2, 3}, 3, 3, {1, 2, 3, 0}, ""},  // three bytes are three, not four
      {"Host Name", Text("host-7"), 2, 6, {0, 0, 0, 0}, "host-7"},
      {"Host Name", {0, 'x'}, 2, 0, {0, 0, 0, 0}, ""},
      {"Opt-in Policy", {0x13, 0xFF, 0xFF, 0xFF, 0x01, 0xFF}, 0, 1, {0x13, 0, 0, 0}, ""},
  };
  for (const auto& c : kCases) {
    NvarResult result;
    EXPECT_EQ(Store(c.row, c.value, &result), kNvarStored) << c.row;
    EXPECT_EQ(result.kind, c.kind) << c.row;
    EXPECT_EQ(result.length, c.length) << c.row;
    EXPECT_EQ(Bytes(result.raw, result.raw + 4), c.raw) << c.row;
    EXPECT_EQ(TextOf(result), c.text) << c.row;
  }

  // A long value keeps its bytes in the text and leaves raw alone.
  NvarResult result;
  EXPECT_EQ(Store("LSPCON Port Configuration", port32, &result), kNvarStored);
  EXPECT_EQ(result.length, 32);
  EXPECT_EQ(Bytes(result.text, result.text + 32), port32);
  EXPECT_EQ(Bytes(result.raw, result.raw + 4), Bytes(4, 0));

  // The length field is 8 bits: 256 bytes must not read as 0.
  const Bytes big(300, 0xAB);
  const NvarEntry& pets = Row("PETS over PLDM");
  result = NvarResult{};
  EXPECT_EQ(DisplayNvarValue(&pets, big.data(), 300, kNvarStore, &result, 0), kNvarStored);
  EXPECT_EQ(result.length, 255);
  EXPECT_EQ(Bytes(result.text, result.text + 300), big);
  EXPECT_EQ(std::string(machine_.console.text), "");
}

// Bit fields, including the two whose mask names the bit in place.
TEST_F(NvarDisplayTest, BitFields) {
  const struct {
    const char* row;
    Bytes value;
    const char* shown;
  } kCases[] = {
      {"Verified Boot Enabled", {0x02, 0x00}, "True"},
      {"Verified Boot Enabled", {0xFD, 0xFF}, "False"},
      {"Protect BIOS Environment Enabled", {0x08, 0x00}, "True"},
      {"Protect BIOS Environment Enabled", {0xF7, 0x00}, "False"},
      {"Measured Boot Enabled", {0x01, 0x00}, "True"},
      {"Force Rampart ACM Enabled", {0xFE, 0x00}, "False"},
      {"CPU Debugging", {0x02, 0x00}, "Disabled"},
      {"BSP Initialization", {0x00, 0x00}, "Enabled"},
      {"Error Enforcement Policy", {0xFE, 0x00}, "Diagnostics"},
      {"Arvane(R) Farlink Supported", {0x01, 0, 0, 0}, "Yes"},
      {"Manageability Application Supported", {0x04, 0, 0, 0}, "Yes"},
      {"Manageability Application Supported", {0xFB, 0xFF, 0xFF, 0xFF}, "No"},
      {"PMP Supported", {0, 0x10, 0, 0}, "Yes"},
      {"Arvane(R) Warden Network Services Supported", {0, 0, 0x01, 0}, "No"},
      {"KVM Redirection Supported", {0, 0, 0x04, 0}, "Yes"},
      {"Firmware Hoxley", {0, 0, 0x10, 0}, "Yes"},
      {"Transport Layer Security Supported", {0, 0, 0x20, 0}, "Yes"},
      {"Arvane(R) Padsense Technology", {0x10, 0, 0, 0}, "Yes"},
      {"Arvane(R) Lockbox initial power-up state", {0, 0, 0, 0x20}, "Enabled"},
      {"Enable Near Field Communication", {0, 0, 0, 0x80}, "Yes"},
      {"Automatic Built in Self Test", {0x00}, "Disabled"},
  };
  for (const auto& c : kCases) {
    NvarResult result;
    EXPECT_EQ(Store(c.row, c.value, &result), kNvarStored) << c.row;
    EXPECT_EQ(TextOf(result), c.shown) << c.row;
    EXPECT_EQ(result.length, 1) << c.row;
  }
  NvarResult result;
  EXPECT_EQ(Store("Key Manifest ID", {0x3C, 0x00}, &result), kNvarStored);
  EXPECT_EQ(result.raw[0], 0x0F);
  EXPECT_EQ(Show("Verified Boot Enabled", {0x02, 0x00}), "Value: True / 01\n\n");

  // A word field needs the bytes that hold it.
  int code = -1;
  EXPECT_EQ(Show("Enable Near Field Communication", {0, 0, 0}, kNvarStore, &result, 0, &code),
            "Unexpected variable data size 3 expected size at least 4\n");
  EXPECT_EQ(code, kNvarNothingDone);
}

TEST_F(NvarDisplayTest, PrintsValues) {
  Bytes hash(32);
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i);
  const struct {
    const char* row;
    Bytes value;
    std::string printed;
  } kCases[] = {
      {"Arvane(R) Lockbox Supported", {0x01}, "Value: Enabled / 01\n\n"},
      {"LAN Power Well", {0x06}, "Value: Warden Well / 02\n\n"},
      {"NFC SMBus Address", {0x55}, "Value: 55\n\n"},
      {"RCFG/ZTC", {0x07}, "Value: 07\n\n"},
      {"Config Server IPv6/IPv4 Port", {0x34, 0x12}, "Value: 34 12 (0x1234)\n\n"},
      {"OEM Tag", {1, 2, 3, 4}, "Value: 01 02 03 04 (0x04030201)\n\n"},
      {"Host Name", Text("host-7"), "Value: host-7\n\n"},
      {"Host Name", {0}, "Value: \"\"\n\n"},
      {"WardenSetupPassword", hash,
       "Value: \n\n  0x0000 : 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "
       "\n  0x0010 : 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \n\n"
       "Displayed NVAR value is encrypted.\n\n"},
      {"MCTP Device Ports", Bytes(17, 0xEE),
       "Value: \n\n  0x0000 : EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE "
       "\n  0x0010 : EE                                              \n\n"},
  };
  for (const auto& c : kCases) {
    int result = -1;
    EXPECT_EQ(Show(c.row, c.value, kNvarPrint, nullptr, 0, &result), c.printed) << c.row;
    EXPECT_EQ(result, kNvarPrinted) << c.row;
  }
  // Offsets count on past 256 bytes.
  const std::string dump = Show("PETS over PLDM", Bytes(288, 0));
  EXPECT_NE(dump.find("\n  0x0100 : "), std::string::npos);
  EXPECT_NE(dump.find("\n  0x0110 : "), std::string::npos);
}

TEST_F(NvarDisplayTest, Compares) {
  const Bytes zero32(32, 0);
  Bytes other32(32, 0);
  other32[5] = 1;
  const struct {
    const char* row;
    Bytes value;
    int mode;
    Bytes expected;  // bytes, or the text (mode 3)
    int result;
    std::string printed;
  } kCases[] = {
      {"Config Server IPv6/IPv4 Port", {1, 2}, kNvarCompareBytes, {1, 2}, kNvarMatched, ""},
      {"Config Server IPv6/IPv4 Port", {1, 2}, kNvarCompareBytes, {1, 3}, kNvarMismatched,
       "\nVariable: \"Config Server IPv6/IPv4 Port\"\nData Mismatch!\n\nExpecting:01 03 \n\nFW Returned:01 02 \n"},
      {"Config Server IPv6/IPv4 Port", {1, 2}, kNvarCompareBytes, {1}, kNvarMismatched,
       "\nVariable: \"Config Server IPv6/IPv4 Port\"\nData Size Mismatch!\n\nExpecting:01 \n\nFW Returned:01 02 \n"},
      {"WardenSetupPassword", zero32, kNvarCompareBytes, zero32, kNvarMatched,
       "\nVariable: \"WardenSetupPassword\"\nData match!\n"},
      {"WardenSetupPassword", Bytes(31, 0), kNvarCompareBytes, zero32, kNvarMismatched, ""},
      {"WardenSetupPassword", zero32, kNvarCompareText, Text("anything"), kNvarMatched,
       "\nVariable: \"WardenSetupPassword\"\nData match!\n"},
      {"Arvane(R) Lockbox Supported", {1}, kNvarCompareText, Text("enabled"), kNvarMatched, ""},
      {"Arvane(R) Lockbox Supported", {1}, kNvarCompareText, Text("01"), kNvarMatched, ""},
      {"Arvane(R) Lockbox Supported", {1}, kNvarCompareText, Text("Disabled"), kNvarMismatched,
       "\nVariable: \"Arvane(R) Lockbox Supported\"\nData Mismatch!\n\nExpecting: \"Disabled\"\n"
       "\nFW Returned: Enabled / 01\n"},
      {"Host Name", Text("Host-7"), kNvarCompareText, Text("HOST-7"), kNvarMatched, ""},
      {"Host Name", Text("a"), kNvarCompareText, Text("b"), kNvarMismatched,
       "\nVariable: \"Host Name\"\nData Mismatch!\n\nExpecting: \"b\"\n\nFW Returned: \"a\"\n"},
  };
  for (const auto& c : kCases) {
    Bytes target = c.expected;
    if (c.mode == kNvarCompareText) target.push_back(0);
    int result = -1;
    EXPECT_EQ(Show(c.row, c.value, c.mode, target.data(), static_cast<std::uint32_t>(c.expected.size()), &result),
              c.printed)
        << c.row;
    EXPECT_EQ(result, c.result) << c.row;
  }
  // A hashed value compared as text is checked against an unset digest.
  int result = -1;
  Show("WardenSetupPassword", other32, kNvarCompareText, "x", 1, &result);
  EXPECT_EQ(result, kNvarMismatched);
}

TEST_F(NvarDisplayTest, BadArguments) {
  const NvarEntry& row = Row("OEM Tag");
  const std::uint8_t value[4] = {};
  NvarResult result{};
  EXPECT_EQ(DisplayNvarValue(nullptr, value, 4, kNvarPrint, nullptr, 0), kNvarNothingDone);
  EXPECT_EQ(DisplayNvarValue(&row, nullptr, 4, kNvarPrint, nullptr, 0), kNvarNothingDone);
  EXPECT_EQ(DisplayNvarValue(&row, value, 4, 5, &result, 0), kNvarBadArguments);
  EXPECT_EQ(DisplayNvarValue(&row, value, 4, -1, &result, 0), kNvarBadArguments);
  EXPECT_EQ(DisplayNvarValue(&row, value, 4, kNvarStore, nullptr, 0), kNvarBadArguments);
  EXPECT_EQ(DisplayNvarValue(&row, value, 4, kNvarCompareBytes, nullptr, 0), kNvarBadArguments);
  // No output file: nothing is written.
  EXPECT_EQ(DisplayNvarValue(&row, value, 4, kNvarWriteFile, nullptr, 0), kNvarNothingDone);
  EXPECT_EQ(std::string(machine_.console.text), "");
}

TEST_F(NvarDisplayTest, WritesTheOutputFile) {
  os::File* file = os::fopen("nvar.txt", "w");
  ASSERT_NE(file, nullptr);
  SetNvarOutputFile(file);
  const struct {
    const char* row;
    Bytes value;
  } kRows[] = {
      {"Arvane(R) Lockbox Supported", {1}}, {"NFC SMBus Address", {0x55}}, {"Host Name", Text("h")},
      {"OEM Tag", {1, 2, 3, 4}},           {"Firmware Update OEM ID", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const auto& r : kRows) Show(r.row, r.value, kNvarWriteFile);
  SetNvarOutputFile(nullptr);
  os::fclose(file);
  EXPECT_EQ(test::ReadMachineFile(machine_, "nvar.txt"),
            "\"Arvane(R) Lockbox Supported\" = Enabled\n\"NFC SMBus Address\" = 55\n\"Host Name\" = h\n"
            "\"OEM Tag\" = 01 02 03 04 \n\"Firmware Update OEM ID\" = 03020100-0504-0706-0809-0A0B0C0D0E0F\n");
}

Bytes Certificate(std::uint8_t flags, const std::string& name, std::uint8_t name_length, std::uint8_t kind) {
  Bytes value(99, 0);
  value[0] = flags;
  std::memcpy(value.data() + 1, name.data(), std::min<std::size_t>(name.size(), 32));
  value[33] = name_length;
  value[34] = kind;
  for (int i = 0; i < 64; ++i) value[35 + i] = static_cast<std::uint8_t>(0xA0 + i);
  return value;
}

TEST_F(NvarDisplayTest, Certificates) {
  const Bytes cert = Certificate(0x02, "Maker root", 10, 1);
  EXPECT_EQ(Show("OEM Default Certificate", cert),
            "Active Value: True / Active / 01\n\n"
            "Friendly Name Value: Maker root\n\n"
            "Stream Value: \n\n  0x0000 : A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF "
            "\n  0x0010 : B0 B1 B2 B3                                     \n\n");

  // A name length past its 32-byte field, or 0, means the whole field.
  const std::string long_name(40, 'n');
  const struct {
    std::uint8_t length;
    std::string shown;
  } kNames[] = {{0, std::string(32, 'n')}, {200, std::string(32, 'n')}, {3, "nnn"}};
  for (const auto& n : kNames) {
    NvarResult result;
    EXPECT_EQ(Store("OEM Customizable Certificate 2 Friendly Name", Certificate(0, long_name, n.length, 2), &result),
              kNvarStored);
    EXPECT_EQ(TextOf(result), n.shown) << int(n.length);
  }
  NvarResult result;
  EXPECT_EQ(Store("OEM Default Certificate 3 Active", Certificate(0x00, "", 0, 0), &result), kNvarStored);
  EXPECT_EQ(TextOf(result), "False");
  EXPECT_EQ(Store("OEM Default Certificate 3 Stream", Certificate(0x00, "", 0, 4), &result), kNvarStored);
  EXPECT_EQ(result.length, 64);
  EXPECT_EQ(static_cast<std::uint8_t>(result.text[63]), 0xA0 + 63);
  // A stream kind with no length is refused.
  EXPECT_EQ(Store("OEM Default Certificate 3 Stream", Certificate(0, "", 0, 5), &result), kNvarBadArguments);
  EXPECT_EQ(Store("OEM Default Certificate 3 Stream", Certificate(0, "", 0, 0xFF), &result), kNvarBadArguments);

  int code = -1;
  EXPECT_EQ(Show("OEM Default Certificate 2", Bytes(98, 0), kNvarPrint, nullptr, 0, &code),
            "Unexpected variable data size 98 expected size at least 99\n");
  EXPECT_EQ(code, kNvarNothingDone);

  for (int mode : {kNvarCompareBytes, kNvarCompareText}) {
    EXPECT_EQ(Show("OEM Customizable Certificate 1", cert, mode, "x", 1, &code),
              "\nError 58: You cannot do a compare on a complex structure such as \n"
              "       \"OEM Customizable Certificate 1\". \n"
              "       Use the complete NVAR name: \n"
              "             \"OEM Customizable Certificate 1 Active\", \n"
              "             \"OEM Customizable Certificate 1 Friendly Name\", and/or \n"
              "             \"OEM Customizable Certificate 1 Stream\" \n");
    EXPECT_EQ(code, kNvarMismatched);
  }
}

TEST_F(NvarDisplayTest, Guids) {
  const Bytes guid = {0x15, 0x67, 0x6A, 0x8E, 0xBC, 0x9A, 0x43, 0x40, 0x88, 0xEF, 0x9E, 0x39, 0xC6, 0xF6, 0x3E, 0x0F};
  const char* row = "Firmware Update OEM ID";
  EXPECT_EQ(Show(row, guid), "Value: 8E6A6715-9ABC-4043-88EF-9E39C6F63E0F\n\n");
  const struct {
    const char* expected;
    int result;
    bool printed;
  } kCompares[] = {
      {"8E6A6715-9ABC-4043-88EF-9E39C6F63E0F", kNvarMatched, false},
      {"8e6a6715-9abc-4043-88ef-9e39c6f63e0f", kNvarMatched, false},
      {"8E6A6715-9ABC-4043-88EF-9E39C6F63E00", kNvarMismatched, true},
      {"8E6A6715-9ABC-4043-88EF-9E39C6F63E0", kNvarNothingDone, true},
      {"8E6A6715+9ABC-4043-88EF-9E39C6F63E0F", kNvarNothingDone, true},
      {"8E6A6715-9ABC-4043-88EF-9E39C6F63EXF", kNvarNothingDone, true},
  };
  for (const auto& c : kCompares) {
    for (int mode : {kNvarCompareBytes, kNvarCompareText}) {
      int result = -1;
      const std::string printed = Show(row, guid, mode, c.expected, 36, &result);
      EXPECT_EQ(result, c.result) << c.expected;
      EXPECT_EQ(!printed.empty(), c.printed) << c.expected;
      if (c.result == kNvarNothingDone) {
        EXPECT_EQ(printed, std::string("Invalid string format \"") + c.expected +
                               "\"\nExpected format: xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx\n");
      }
    }
  }
  // A byte compare's expected text is as long as it is said to be.
  int matched = -1;
  Show(row, guid, kNvarCompareBytes, "8E6A6715-9ABC-4043-88EF-9E39C6F63E0F++++", 36, &matched);
  EXPECT_EQ(matched, kNvarMatched);
  NvarResult result;
  EXPECT_EQ(Store(row, guid, &result), kNvarNothingDone);
  int code = -1;
  EXPECT_EQ(Show(row, Bytes(15, 0), kNvarPrint, nullptr, 0, &code),
            "Unexpected variable data size 15 expected size at least 16\n");
  EXPECT_EQ(code, kNvarNothingDone);
}

using test::PinRecords;

TEST_F(NvarDisplayTest, GpioPins) {
  const struct {
    const char* row;
    Bytes value;
    std::string pad;
  } kCases[] = {
      {"NFC IRQ GPIO Select", PinRecords({{0, 0, 5}, {1, 2, 7}}), "GPP_C_7"},
      {"NFC Reset GPIO Select", PinRecords({{0, 0, 5}, {1, 2, 7}}), "GPP_A_5"},
      {"NFC DFU GPIO Select", PinRecords({{1, 0, 5}, {8, 9, 11}}), "GPD_11"},
      {"NFC DFU GPIO Select", PinRecords({{8, 9, 12}}), ""},           // past the group's pads
      {"NFC DFU GPIO Select", PinRecords({{8, 7, 0}}), ""},            // a group with no pads
      {"NFC DFU GPIO Select", PinRecords({{8, 10, 0}}), ""},           // the empty entry
      {"NFC DFU GPIO Select", PinRecords({{8, 0xFFFFFFFF, 1}}), ""},   // no such group
      {"NFC IRQ GPIO Select", PinRecords({{0, 0, 5}}), ""},            // no record for the pin
  };
  for (const auto& c : kCases) {
    NvarResult result;
    EXPECT_EQ(Store(c.row, c.value, &result), kNvarStored) << c.row;
    EXPECT_EQ(TextOf(result), c.pad) << c.row;
    EXPECT_EQ(result.kind, kNvarKindText);
  }
  // A record cut short is not read.
  Bytes cut = PinRecords({{0, 0, 5}, {1, 2, 7}});
  cut.resize(39);
  NvarResult result;
  EXPECT_EQ(Store("NFC IRQ GPIO Select", cut, &result), kNvarStored);
  EXPECT_EQ(TextOf(result), "");
  int code = -1;
  EXPECT_EQ(Show("NFC IRQ GPIO Select", Bytes(19, 0), kNvarPrint, nullptr, 0, &code),
            "Unexpected variable data size 19 expected size at least 20\n");
  EXPECT_EQ(code, kNvarNothingDone);
}

TEST_F(NvarDisplayTest, GpioTable) {
  NvarResult result;
  EXPECT_EQ(Store("GPIO", Bytes(100, 0x5A), &result), kNvarStored);
  EXPECT_EQ(result.length, 80);
  EXPECT_EQ(Bytes(result.text, result.text + 81), [] {
    Bytes b(80, 0x5A);
    b.push_back(0);
    return b;
  }());
  // An empty file: the reply buffer is there, its value length 0.
  const NvarEntry& row = Row("GPIO");
  const std::uint8_t reply[1] = {0x77};
  result = NvarResult{};
  EXPECT_EQ(row.handler(&row, reply, 0, kNvarStore, &result, 0), kNvarStored);
  EXPECT_EQ(result.length, 1);
  EXPECT_EQ(result.raw[0], 0);
  EXPECT_EQ(row.handler(&row, reply, 0, kNvarPrint, nullptr, 0), kNvarPrinted);
  EXPECT_EQ(std::string(machine_.console.text), "Value: No data read, file may be empty.\n\n\n\n");
}

TEST_F(NvarDisplayTest, IpAddresses) {
  Bytes v4(60, 0);
  v4[0] = 2;
  v4[2] = 192, v4[3] = 168, v4[4] = 0, v4[5] = 17;
  Bytes v6(60, 0);
  v6[0] = 28;
  for (int i = 0; i < 16; ++i) v6[2 + i] = static_cast<std::uint8_t>(0xF0 + i);
  Bytes other = v4;
  other[0] = 3;
  const struct {
    Bytes value;
    std::string text;
  } kCases[] = {
      {v4, "192.168.0.17"},
      {v6, "F0F1:F2F3:F4F5:F6F7:F8F9:FAFB:FCFD:FEFF"},
      {other, ""},
  };
  for (const auto& c : kCases) {
    NvarResult result;
    EXPECT_EQ(Store("Config Server IPv6/IPv4 Address", c.value, &result), kNvarStored);
    EXPECT_EQ(TextOf(result), c.text);
    EXPECT_EQ(result.length, c.text.size());
  }
  EXPECT_EQ(Show("Config Server IPv6/IPv4 Address", v4), "Value: 192.168.0.17\n\n");
  EXPECT_EQ(Show("Config Server IPv6/IPv4 Address", Bytes(17, 2)),
            "Unexpected variable data size 17 expected size at least 18\n");
}

// What the profile handler's reads of the two policy variables return.
struct PolicyStore {
  std::uint8_t result_bits = 0;
  std::uint8_t enforcement = 0;
  const char* failing = nullptr;
};
PolicyStore gPolicy;

int FakeQuery(const char* name, std::uint8_t* output, std::uint32_t count) {
  if (gPolicy.failing != nullptr && std::strcmp(name, gPolicy.failing) == 0) return 252;
  std::memset(output, 0, count);
  if (std::strcmp(name, "Protect BIOS Environment Enabled") == 0) output[0] = gPolicy.result_bits;
  if (std::strcmp(name, "Error Enforcement Policy") == 0) output[0] = gPolicy.enforcement;
  return 0;
}

TEST_F(NvarDisplayTest, RampartProfiles) {
  SetNvarQuery(FakeQuery);
  const struct {
    std::uint8_t type_bits, result_bits, enforcement;
    std::string shown;
  } kCases[] = {
      {0x00, 0x00, 0x00, "No_FVME"}, {0x02, 0x08, 0x01, "Profile-1 VE"}, {0x03, 0x08, 0x01, "VME"},
      {0x03, 0x08, 0x00, "VM"},      {0x02, 0x09, 0x03, "FVE"},          {0x03, 0x09, 0xFF, "FVME"},
      {0x01, 0x00, 0x00, "Unknown"}, {0x02, 0x08, 0x02, "Unknown"},      {0x00, 0x01, 0x00, "Unknown"},
  };
  for (const auto& c : kCases) {
    gPolicy = {c.result_bits, c.enforcement, nullptr};
    NvarResult result;
    EXPECT_EQ(Store("Rampart Profile Configuration", {c.type_bits, 0}, &result), kNvarStored) << c.shown;
    EXPECT_EQ(TextOf(result), c.shown);
    EXPECT_NE(result.length, 0);
    EXPECT_EQ(std::string(machine_.console.text), "");
  }
  gPolicy = {0x08, 0x01, nullptr};
  EXPECT_EQ(Show("Rampart Profile Configuration", {0x03, 0x00}), "Value: VME\n\n");
  gPolicy = {0x00, 0x00, nullptr};
  EXPECT_EQ(Show("Rampart Profile Configuration", {0x01, 0x00}), "Value: Unknown\n\n");

  for (const char* failing : {"Protect BIOS Environment Enabled", "Error Enforcement Policy"}) {
    gPolicy = {0, 0, failing};
    int code = -1;
    EXPECT_EQ(Show("Rampart Profile Configuration", {0x03, 0x00}, kNvarStore, nullptr, 0, &code),
              std::string("\nError 10: Failed getting variable \"") + failing +
                  "\",\nPlease make sure you are running on appropriate SKU\n\n\n");
    EXPECT_EQ(code, kNvarBadArguments);
  }
  int code = -1;
  EXPECT_EQ(Show("Rampart Profile Configuration", {0x03}, kNvarPrint, nullptr, 0, &code),
            "Unexpected variable data size 1 expected size at least 2\n");
  EXPECT_EQ(code, kNvarNothingDone);
}

}  // namespace
