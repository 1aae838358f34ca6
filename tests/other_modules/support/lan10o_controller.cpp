#include "support/lan10o_controller.h"

#include <algorithm>

#include "sim/hardware/pci.h"
#include "winnt_wdm/library/hwl_os.h"

namespace test {

std::vector<std::uint16_t> Lan10oImage(std::array<std::uint8_t, 6> mac, std::uint8_t phy_type) {
  std::vector<std::uint16_t> image(1024, 0);
  image[0] = 0x0083;  // three units, doubled: section 1 at 25
  // Headers: (low byte) entries of (high byte + 1) x 4 words.
  const std::uint32_t starts[5] = {25, 41, 105, 121, 137};
  const std::uint16_t headers[5] = {0x0004, 0x0010, 0x0004, 0x0004, 0x0004};
  const std::uint16_t signatures[5] = {0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};
  for (int k = 0; k < 5; ++k) {
    image[starts[k] + 1] = headers[k];
    image[starts[k] + 2] = signatures[k];
  }
  const std::uint32_t s = Lan10oImageLayout::kSection2;
  for (std::uint32_t i = 0; i < 3; ++i) image[s + 5 + i] = static_cast<std::uint16_t>(mac[2 * i] << 8 | mac[2 * i + 1]);
  image[s + 12] = static_cast<std::uint16_t>(phy_type << 8 | phy_type);
  std::uint16_t sum = 0;
  for (std::uint32_t i = s; i < s + 63; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  image[s + 63] = sum;
  return image;
}

std::vector<std::uint16_t> Lan10oPhyImage(std::uint16_t types, std::uint16_t addresses) {
  std::vector<std::uint16_t> image = Lan10oImage();
  const std::uint32_t s = Lan10oImageLayout::kSection2;
  image[s + 12] = types;
  image[s + 56] = addresses;
  std::uint16_t sum = 0;
  for (std::uint32_t i = s; i < s + 63; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  image[s + 63] = sum;
  return image;
}

std::vector<std::uint8_t> Lan10oFlashImage(std::uint32_t bytes) {
  std::vector<std::uint8_t> image(bytes);
  for (std::uint32_t i = 0; i < bytes; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return image;
}

void Lan10oControllerTest::TearDown() {
  Close();
  ExpectNothingHeld();
  HwlResetTraceState();
}

void Lan10oControllerTest::ExpectNothingHeld() {
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

void Lan10oControllerTest::Fit(const Lan10oBoardSpec& board) {
  std::string toml;
  for (std::uint32_t f = 0; f < board.functions; ++f) {
    toml += "[[adapter]]\nbus = " + std::to_string(kBus) + "\ndevice = 0\nfunction = " + std::to_string(f) +
            "\nmodel = \"lan10o\"\ndevice_id = " + std::to_string(board.device_id) +
            "\nfunctions = " + std::to_string(board.functions) + "\nwire = \"" + board.wire +
            "\"\nlink = { plugged = " + (board.plugged ? "true" : "false") + " }\n";
    if (!board.phy[f].empty()) toml += "phy = " + board.phy[f] + "\n";
    if (f == 0 && !board.faults.empty()) toml += "faults = " + board.faults + "\n";
  }
  ASSERT_EQ(machine_.LoadDescription(toml, "lan10o.toml"), "");
  if (!board.eeprom.empty()) model().eeprom() = board.eeprom;
  std::copy(board.flash.begin(), board.flash.end(), this->board().flash->part().memory().begin());
}

sim::Lan10o& Lan10oControllerTest::model(std::uint32_t f) {
  sim::Lan10o* found = machine_.adapter<sim::Lan10o>(sim::Pci::Key(kBus, 0, f));
  EXPECT_NE(found, nullptr);
  return *found;
}

HWL_STATUS Lan10oControllerTest::TryOpen(std::uint32_t f, std::uint32_t flags) {
  if (f != 0) {
    adapters_[f] = OpenAdapterAt(sim::Pci::Key(kBus, 0, f), flags);
    return adapters_[f] != nullptr ? HWL_SUCCESS : HWL_ADAPTER_INITIALIZATION_FAILED;
  }
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS status = InitializeAdapterOnBus(kBus, flags, &adapter);
  if (status != HWL_SUCCESS) {
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);  // a failed open keeps its entry until released
    return status;
  }
  adapters_[0] = adapter;
  return HWL_SUCCESS;
}

void Lan10oControllerTest::Open(std::uint32_t f, std::uint32_t flags) {
  ASSERT_EQ(TryOpen(f, flags), HWL_SUCCESS);
  ASSERT_NE(context(f), nullptr);
}

void Lan10oControllerTest::Start(std::uint32_t f, std::uint32_t flags) {
  ASSERT_NO_FATAL_FAILURE(Open(f, flags));
  ASSERT_EQ(HwlStartAdapter(adapters_[f]), HWL_SUCCESS);
}

void Lan10oControllerTest::Close() {
  for (HwlAdapter*& adapter : adapters_) {
    if (adapter != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    adapter = nullptr;
  }
}

std::vector<std::string> Lan10oControllerTest::TakeTrace() { return TakeTraceLines(machine_); }

std::size_t Lan10oControllerTest::LogSize() const {
  return machine_.adapter<sim::Lan10o>(sim::Pci::Key(kBus, 0, 0))->log().size();
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Lan10oControllerTest::Writes(std::size_t from) const {
  const sim::RegisterLog& log = machine_.adapter<sim::Lan10o>(sim::Pci::Key(kBus, 0, 0))->log();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].write) writes.emplace_back(log[i].offset, static_cast<std::uint32_t>(log[i].value));
  }
  return writes;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Lan10oControllerTest::IndirectWrites(std::size_t from) const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
  std::uint32_t selected[2] = {};
  for (const auto& [offset, value] : Writes(from)) {
    if (offset == sim::lan10o::kWindowAddress || offset == sim::lan10o::kWindowAddress + 8) {
      selected[(offset - sim::lan10o::kWindowAddress) / 8] = value;
    } else if (offset == sim::lan10o::kWindowData || offset == sim::lan10o::kWindowData + 8) {
      writes.emplace_back(selected[(offset - sim::lan10o::kWindowData) / 8], value);
    }
  }
  return writes;
}

}  // namespace test
