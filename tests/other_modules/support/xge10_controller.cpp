#include "support/xge10_controller.h"

#include "sim/hardware/pci.h"
#include "support/lan10x_fixture.h"
#include "winnt_wdm/library/hwl_os.h"

namespace test {

std::vector<std::uint16_t> Xge10Image(std::uint16_t device_id,
                                      const std::vector<std::pair<std::uint32_t, std::uint16_t>>& words, bool good) {
  std::vector<std::uint16_t> image = lan10x_test::GoodImage(device_id);
  for (const auto& [index, value] : words) image.at(index) = value;
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i + 1 < image.size(); ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  image[63] = static_cast<std::uint16_t>(LAN10X_EEPROM_SUM - sum + (good ? 0 : 1));
  return image;
}

void Xge10ControllerTest::TearDown() {
  Close();
  ExpectNothingHeld();
  HwlResetTraceState();
}

void Xge10ControllerTest::ExpectNothingHeld() {
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

std::uint32_t Xge10ControllerTest::Key() const { return sim::Pci::Key(bus_, 0, 0); }

void Xge10ControllerTest::Fit(const Xge10Board& board) {
  Close();
  ++bus_;
  const std::uint32_t n = bus_ - kFirstBus;
  function_ = &machine_.pci().Add(bus_, 0, 0, 0x7A1C, board.device_id);
  function_->SetDword(0x08, 0x02000000u | 1);
  function_->SetDword(0x39 * 4, board.config_39);
  registers_.clear();
  log_.clear();
  registers_[XGE10_STATUS] = board.status;
  const auto read = [this](std::uint32_t offset) {
    const std::uint32_t value = registers_.contains(offset) ? registers_[offset] : 0;
    log_.push_back({false, offset, value});
    return value;
  };
  const auto write = [this](std::uint32_t offset, std::uint32_t value) {
    registers_[offset] = value;
    log_.push_back({true, offset, value});
  };
  if (board.memory_bar)
    function_->DeclareBar(
        0, sim::BarKind::kMemory32, XGE10_WINDOW_BYTES, false,
        sim::DeviceAccess{
            .read = [read](std::uint64_t offset, int) { return read(static_cast<std::uint32_t>(offset)); },
            .write = [write](std::uint64_t offset, std::uint64_t value,
                             int) { write(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(value)); },
            .peek = {}});
  if (board.port_bar) {
    function_->DeclareBar(2, sim::BarKind::kIo, 8, false,
                          sim::DeviceAccess{.read = [this, read](std::uint64_t offset, int) -> std::uint64_t {
                                              return offset == 4 ? read(port_offset_) : port_offset_;
                                            },
                                            .write =
                                                [this, write](std::uint64_t offset, std::uint64_t value, int) {
                                                  if (offset == 0) {
                                                    port_offset_ = static_cast<std::uint32_t>(value);
                                                  } else {
                                                    write(port_offset_, static_cast<std::uint32_t>(value));
                                                  }
                                                },
                                            .peek = {}});
  }
  if (board.memory_bar) machine_.pci().ConfigWrite(Key(), 0x10, kWindow + n * 0x100000, 4);
  if (board.port_bar) machine_.pci().ConfigWrite(Key(), 0x18, kPorts + n * 0x40 + 1, 4);
  machine_.pci().ConfigWrite(Key(), 0x04, 0x0007, 2);
}

sim::Xge10& Xge10ControllerTest::FitModel(std::uint16_t device_id, const sim::Xge10Setup& setup) {
  Close();
  ++bus_;
  const std::uint32_t n = bus_ - kFirstBus;
  function_ = &machine_.pci().Add(bus_, 0, 0, 0x7A1C, device_id);
  models_.push_back(std::make_unique<sim::Xge10>(machine_.clock, device_id, setup));
  sim::Xge10& model = *models_.back();
  model.Attach(*function_, 1);
  model.Placed(machine_);
  machine_.pci().ConfigWrite(Key(), 0x10, kWindow + n * 0x100000, 4);
  if (setup.flash) machine_.pci().ConfigWrite(Key(), 0x14, kWindow + n * 0x100000 + 0x80000, 4);
  if (setup.io) machine_.pci().ConfigWrite(Key(), 0x18, kPorts + n * 0x40 + 1, 4);
  machine_.pci().ConfigWrite(Key(), 0x04, 0x0007, 2);
  return model;
}

HWL_STATUS Xge10ControllerTest::TryOpen(std::uint32_t flags) {
  const HWL_STATUS status = test::InitializeAdapterOnBus(bus_, flags, &adapter_);
  if (status != HWL_SUCCESS) {
    Close();  // a failed open keeps its entry until it is released
    return status;
  }
  context_ = Xge10Ctx(adapter_);
  return HWL_SUCCESS;
}

void Xge10ControllerTest::Open(std::uint32_t flags) {
  ASSERT_EQ(TryOpen(flags), HWL_SUCCESS);
  ASSERT_NE(context_, nullptr);
}

void Xge10ControllerTest::Close() {
  if (adapter_ != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
  adapter_ = nullptr;
  context_ = nullptr;
}

}  // namespace test
