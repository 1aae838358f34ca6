// Configuration spaces read from the text that `lspci -xxxx` prints.
#include <gtest/gtest.h>

#include <string>

#include "sim/limits.h"
#include "sim/platform.h"

namespace {

TEST(Lspci, ReadsFunctionsAndTheirBytes) {
  sim::Pci pci;
  const std::string text =
      "00:16.0 Communication controller: Engine messaging interface\n"
      "00: 1c 7a 60 a3 06 04 10 00 30 00 80 07 00 00 80 00\n"
      "40: 45 02 00 90 00 00 00 00 06 01 12 30 00 00 00 00\n"
      "\n"
      "0000:03:00.1 Ethernet controller: Gigabit adapter (rev 01)\n"
      "00: 1c 7a 33 12 00 00 00 00 01 00 00 02 00 00 80 00\n"
      "ff0: 00 00 00 00 00 00 00 00 00 00 00 00 de ad be ef\n";
  ASSERT_EQ(pci.LoadLspci(text), "");
  EXPECT_EQ(pci.Read(0, 22, 0, 0), 0xA3607A1Cu);
  EXPECT_EQ(pci.Read(0, 22, 0, 0x40), 0x90000245u);
  EXPECT_EQ(pci.Read(0, 22, 0, 0x48), 0x30120106u);
  EXPECT_EQ(pci.Read(3, 0, 1, 0), 0x12337A1Cu);
  EXPECT_EQ(pci.Read(3, 0, 1, 0xFFC), 0xEFBEADDEu);
  EXPECT_EQ(pci.Read(3, 0, 0, 0), 0xFFFFFFFFu);  // absent
}

TEST(Lspci, RefusesMalformedText) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"00: 1c 7a\n", "line 1: bytes before any function header"},
      {"00:16.0 Engine\n00: 1c 7g\n", "line 2: bad configuration byte '7g'"},
      {"00:16.0 Engine\n00: 1c7a\n", "line 2: bad configuration byte '1c7a'"},
      {"00:16.0 Engine\n00: 1c -1\n", "line 2: bad configuration byte '-1'"},
      {"00:16.0 Engine\n00: +1 7a\n", "line 2: bad configuration byte '+1'"},
      {"00:16.0 Engine\nff8: 00 00 00 00 00 00 00 00 00\n",
       "line 2: offset 0x1000 is past the 4 KiB configuration space"},
      {"00:16.0 Engine\n1000: 00\n", "line 2: offset 0x1000 is past the 4 KiB configuration space"},
      {"00:16.0 Engine\nfffffffff0: 00\n", "line 2: offset 0xFFFFFFFF is past the 4 KiB configuration space"},
      {"00:40.0 Engine\n00: 00\n", "line 1: no such function"},
      {"00:16.8 Engine\n00: 00\n", "line 1: no such function"},
      {"00:16.0x Engine\n00: 00\n", "line 1: not a function header"},
      {"00:16.00 Engine\n00: 00\n", "line 1: not a function header"},
      {"00:16.0:junk\n00: 00\n", "line 1: not a function header"},
      {"00:16 Engine\n00: 00\n", "line 1: not a function header"},
      {"00:16.0 Engine\n00:16.1 Engine\n00: 00\n", "line 1: function 00:16.0 has no configuration bytes"},
      {"00:16.0 Engine\n00: 00\n\n00:16.1 Engine\n", "line 4: function 00:16.1 has no configuration bytes"},
      {"00:16.0 Engine\n00: 00\n00:16.0 Engine\n00: 01\n",
       "line 3: function 00:16.0 is described again (first at line 1)"},
      {"00:16.0 Engine\n00: 00\n0000:00:16.0 Engine\n00: 01\n",
       "line 3: function 00:16.0 is described again (first at line 1)"},
      {"", "no function header"},
      {"\n\n  indented\n", "no function header"},
      {"hello\n", "line 1: neither a function header nor configuration bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sim::Pci pci;
    pci.Add(1, 0, 0, 0x7A1C, 0x1234);
    EXPECT_EQ(pci.LoadLspci(c.text), c.error);
    EXPECT_EQ(pci.functions.size(), 1u) << "a refused text changes nothing";
  }
}

TEST(Lspci, AcceptsWhatLspciPrints) {
  sim::Pci pci;
  // Carriage returns, tabs between bytes, verbose detail lines and a domain.
  ASSERT_EQ(pci.LoadLspci("0000:00:1f.3 Audio device: Controller\r\n"
                          "\tSubsystem: Maker\r\n"
                          "00: 1c\t7a 33 12\r\n"),
            "");
  EXPECT_EQ(pci.Read(0, 31, 3, 0), 0x12337A1Cu);
  // A function already here is not described again.
  EXPECT_EQ(pci.LoadLspci("00:1f.3 Audio\n00: 00\n"), "line 1: function 00:1f.3 is already described");
}

// A dump of every possible function is refused at the bound, early.
TEST(Lspci, FunctionsAreBounded) {
  std::string text;
  for (std::uint32_t key = 0; key < 65536; ++key) {
    text += sim::Pci::Name(key) + " Device\n00: 1c 7a\n";
  }
  sim::Pci pci;
  EXPECT_EQ(pci.LoadLspci(text), "line " + std::to_string(2 * sim::kMaxPciFunctions + 1) + ": more than " +
                                     std::to_string(sim::kMaxPciFunctions) + " functions");
  EXPECT_TRUE(pci.functions.empty());
}

}  // namespace
