// Configuration spaces read from the text that `lspci -xxxx` prints.
#include <gtest/gtest.h>

#include <string>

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
  const char* cases[] = {
      "00: 1c 7a\n",                                    // bytes before any function
      "00:16.0 Engine\n00: 1c 7g\n",                    // not hex
      "00:16.0 Engine\n00: 1c7a\n",                     // not one byte
      "00:16.0 Engine\nff8: 00 00 00 00 00 00 00 00 00\n",  // past the 4 KiB space
      "00:40.0 Engine\n",                               // no such device number
      "hello\n",
  };
  for (const char* text : cases) {
    sim::Pci pci;
    EXPECT_NE(pci.LoadLspci(text), "") << text;
  }
}

}  // namespace
