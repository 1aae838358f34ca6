// The switch host-interface kind: a configuration space of the vendor's with
// the ID the description gives, no BAR, no register, and no keys of its own.
#include "sim/devices/lansw/lansw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sim/machine.h"

namespace {

std::string Entry(std::uint32_t device, const char* device_id, const char* extra = "") {
  return "[[adapter]]\nbus = 9\ndevice = " + std::to_string(device) +
         "\nfunction = 0\nmodel = \"lansw\"\ndevice_id = " + device_id + "\nrevision = 3\n" + extra;
}

TEST(LanswModel, AFunctionShowsItsIdsAndNothingBehindThem) {
  sim::Machine machine;
  ASSERT_EQ(
      machine.LoadDescription(Entry(0, "0x5E00") + Entry(0x10, "0x5E01"), (machine.files.cwd / "m.toml").string()), "");
  for (const auto& [device, id] :
       {std::pair{0u, sim::lansw::kPhysicalFunction}, {0x10u, sim::lansw::kVirtualFunction}}) {
    const std::uint32_t key = sim::Pci::Key(9, device, 0);
    auto* model = machine.adapter<sim::Lansw>(key);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->device_id(), id);
    const sim::PciFunction& function = machine.pci().functions.at(key);
    EXPECT_EQ(function.Dword(0x00), std::uint32_t{id} << 16 | sim::lansw::kVendor);
    EXPECT_EQ(function.Dword(0x08), 0x02000003u);
    EXPECT_EQ(function.Dword(0x2C), std::uint32_t{sim::lansw::kVendor});
    for (std::uint32_t bar = 0; bar < 6; ++bar) {
      EXPECT_FALSE(function.bars[bar].has_value()) << bar;
      EXPECT_EQ(function.Dword(0x10 + 4 * bar), 0u) << bar;
    }
    model->Reset();
    EXPECT_TRUE(model->log().empty());
  }
}

TEST(LanswModel, TheKindTakesNoKeysOfItsOwn) {
  sim::Machine machine;
  const std::string error =
      machine.LoadDescription(Entry(0, "0x5E00", "functions = 2\n"), (machine.files.cwd / "m.toml").string());
  EXPECT_NE(error.find("functions"), std::string::npos) << error;
}

}  // namespace
