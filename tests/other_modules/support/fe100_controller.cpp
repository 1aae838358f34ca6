#include "support/fe100_controller.h"

#include <utility>

#include "sim/hardware/pci.h"
#include "winnt_wdm/library/hwl_os.h"

namespace test {
namespace {

constexpr std::uint32_t kEepromControl = 0x0E;

bool Covers(std::uint64_t offset, int width) {
  return offset <= kEepromControl && kEepromControl < offset + static_cast<std::uint64_t>(width);
}

}  // namespace

std::vector<std::uint16_t> Fe100Eeprom(std::vector<std::pair<std::uint16_t, std::uint16_t>> words,
                                       std::uint32_t count) {
  std::vector<std::uint16_t> image(count, 0);
  image[0] = 0x1B00;
  image[1] = 0x3A21;
  image[2] = 0x5D4C;
  for (const auto& [offset, value] : words) {
    if (offset < count) image[offset] = value;
  }
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i + 1 < count; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  image[count - 1] = static_cast<std::uint16_t>(0xBABA - sum);
  return image;
}

void Fe100ControllerTest::TearDown() {
  Close();
  ExpectNothingHeld();
  HwlResetTraceState();
}

void Fe100ControllerTest::ExpectNothingHeld() {
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
}

std::uint32_t Fe100ControllerTest::Key() const { return sim::Pci::Key(bus_, 0, 0); }

void Fe100ControllerTest::Fit(const Fe100Board& board, std::vector<std::uint16_t> eeprom,
                              const std::function<void(sim::PciFunction&)>& prepare) {
  Close();
  ++bus_;
  const std::uint32_t n = bus_ - kFirstBus;
  const std::uint32_t key = Key();
  function_ = &machine_.pci().Add(bus_, 0, 0, 0x7A1C, board.device_id);
  function_->SetDword(0x08, 0x02000000u | board.revision);
  function_->SetDword(0x2C, static_cast<std::uint32_t>(board.subsystem) << 16 | board.subsystem_vendor);
  csr_.fill(0);
  csr_log_.clear();
  eeprom_ = std::make_unique<sim::MicrowireEeprom>(std::move(eeprom), board.address_bits);
  flash_ = board.flash ? std::make_unique<sim::ParallelPart>(*board.flash) : nullptr;
  if (flash_) flash_->log.logging = false;

  const auto csr = [this](bool port) {
    return sim::DeviceAccess{.read =
                                 [this, port](std::uint64_t offset, int width) {
                                   if (Covers(offset, width)) {
                                     std::uint8_t& control = csr_[kEepromControl];
                                     control = eeprom_->DataOut() ? control | 0x08 : control & ~0x08;
                                   }
                                   std::uint64_t value = 0;
                                   for (int i = width; i-- > 0;) value = value << 8 | csr_[(offset + i) % csr_.size()];
                                   csr_log_.push_back({port, false, static_cast<std::uint32_t>(offset), width, value});
                                   return value;
                                 },
                             .write =
                                 [this, port](std::uint64_t offset, std::uint64_t value, int width) {
                                   for (int i = 0; i < width; ++i)
                                     csr_[(offset + i) % csr_.size()] = static_cast<std::uint8_t>(value >> (8 * i));
                                   csr_log_.push_back({port, true, static_cast<std::uint32_t>(offset), width, value});
                                   if (Covers(offset, width)) {
                                     const std::uint8_t control = csr_[kEepromControl];
                                     eeprom_->SetLines((control & 0x02) != 0, (control & 0x01) != 0,
                                                       (control & 0x04) != 0);
                                   }
                                 },
                             .peek = {}};
  };
  if (board.memory_bar) function_->DeclareBar(0, sim::BarKind::kMemory32, 64, false, csr(false));
  if (board.port_bar) function_->DeclareBar(1, sim::BarKind::kIo, 64, false, csr(true));
  if (flash_) {
    std::uint64_t bytes = 0x1000;
    while (bytes < flash_->memory().size()) bytes *= 2;
    function_->DeclareBar(2, sim::BarKind::kMemory32, bytes, false,
                          sim::DeviceAccess{.read =
                                                [this](std::uint64_t offset, int width) {
                                                  std::uint64_t value = 0;
                                                  for (int i = width; i-- > 0;) {
                                                    value = value << 8 |
                                                            flash_->Read(static_cast<std::uint32_t>(offset + i));
                                                  }
                                                  return value;
                                                },
                                            .write =
                                                [this](std::uint64_t offset, std::uint64_t value, int width) {
                                                  for (int i = 0; i < width; ++i) {
                                                    flash_->Write(static_cast<std::uint32_t>(offset + i),
                                                                  static_cast<std::uint8_t>(value >> (8 * i)));
                                                  }
                                                },
                                            .peek = {}});
  }
  if (prepare) prepare(*function_);
  if (board.memory_bar) machine_.pci().ConfigWrite(key, 0x10, kWindow + n * 0x100000, 4);
  if (board.port_bar) machine_.pci().ConfigWrite(key, 0x14, kPorts + n * 0x40 + 1, 4);
  if (board.flash_bar) machine_.pci().ConfigWrite(key, 0x18, kWindow + n * 0x100000 + 0x80000, 4);
  machine_.pci().ConfigWrite(key, 0x04, 0x0007, 2);
}

sim::Fe100& Fe100ControllerTest::FitModel(std::uint16_t device_id, std::uint8_t revision,
                                          const sim::Fe100Setup& setup) {
  Close();
  ++bus_;
  const std::uint32_t n = bus_ - kFirstBus;
  function_ = &machine_.pci().Add(bus_, 0, 0, 0x7A1C, device_id);
  models_.push_back(std::make_unique<sim::Fe100>(machine_.clock, device_id, setup));
  sim::Fe100& model = *models_.back();
  model.Attach(*function_, revision);
  model.Placed(machine_);
  machine_.pci().ConfigWrite(Key(), 0x10, kWindow + n * 0x100000, 4);
  machine_.pci().ConfigWrite(Key(), 0x14, kPorts + n * 0x40 + 1, 4);
  if (setup.flash) machine_.pci().ConfigWrite(Key(), 0x18, kWindow + n * 0x100000 + 0x80000, 4);
  machine_.pci().ConfigWrite(Key(), 0x04, 0x0007, 2);
  return model;
}

HWL_STATUS Fe100ControllerTest::TryOpen(std::uint32_t flags) {
  const HWL_STATUS status = test::InitializeAdapterOnBus(bus_, flags, &adapter_);
  if (status != HWL_SUCCESS) {
    Close();  // a failed open keeps its entry until it is released
    return status;
  }
  context_ = Fe100Ctx(adapter_);
  return HWL_SUCCESS;
}

void Fe100ControllerTest::Open(std::uint32_t flags) {
  ASSERT_EQ(TryOpen(flags), HWL_SUCCESS);
  ASSERT_NE(context_, nullptr);
}

void Fe100ControllerTest::Close() {
  if (adapter_ != nullptr) EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
  adapter_ = nullptr;
  context_ = nullptr;
}

std::vector<std::string> Fe100ControllerTest::TakeTrace() { return test::TakeTraceLines(machine_); }

}  // namespace test
