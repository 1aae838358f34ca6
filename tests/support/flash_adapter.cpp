#include "support/flash_adapter.h"

#include <gtest/gtest.h>

#include <functional>
#include "sim/hardware/memory.h"

namespace test {
namespace {

constexpr std::uint64_t kRegisterWindow = 0x20000;

const sim::Register kRegisters[] = {
    // deselected, clock low
    {.name = "SPI control", .offset = kSpiControlRegister, .width = 4, .reset = kSpiSelect},
    // the part drives data in; pulled up
    {.name = "SPI data", .offset = kSpiDataRegister, .width = 4, .reset = kSpiDataIn, .read_only = kSpiDataIn},
    {.name = "FLSW control", .offset = kFlswControl, .width = 4},
    {.name = "FLSW data", .offset = kFlswData, .width = 4},
    {.name = "FLSW count", .offset = kFlswCount, .width = 4},
};

FlashAdapter& Flash(HwlAdapter* adapter) { return *ModuleState::Of<FlashAdapter>(adapter); }

HWL_STATUS EnableWrites(HwlAdapter* adapter) {
  FlashAdapter& flash = Flash(adapter);
  flash.writes_enabled = true;
  ++flash.write_enables;
  return 0;
}

HWL_STATUS DisableWrites(HwlAdapter* adapter) {
  FlashAdapter& flash = Flash(adapter);
  flash.writes_enabled = false;
  ++flash.write_disables;
  return 0;
}

HWL_STATUS AcquireOwnership(HwlAdapter* adapter, std::uint8_t kind) {
  FlashAdapter& flash = Flash(adapter);
  flash.ownership.push_back(kind);
  flash.ownership_held = true;
  return 0;
}

HWL_STATUS ReleaseOwnership(HwlAdapter* adapter) {
  FlashAdapter& flash = Flash(adapter);
  flash.ownership.push_back(0);
  flash.ownership_held = false;
  return 0;
}

HWL_STATUS CountAcquire(HwlAdapter* adapter) {
  ++Flash(adapter).line_acquires;
  return 0;
}

HWL_STATUS CountRelease(HwlAdapter* adapter) {
  ++Flash(adapter).line_releases;
  return 0;
}

// A window whose accesses of any width become byte accesses, least
// significant byte first, the way a byte-wide flash bus splits them.
sim::MemoryRegion ByteWindow(FlashAdapter& flash, std::uint64_t size, std::function<std::uint8_t(std::uint32_t)> read,
                             std::function<std::uint8_t(std::uint32_t)> peek,
                             std::function<void(std::uint32_t, std::uint8_t)> write) {
  sim::MemoryRegion region;
  region.base = kFlashWindowBase;
  region.size = size;
  auto gather = [](std::function<std::uint8_t(std::uint32_t)> byte) {
    return [byte](std::uint64_t offset, int width) {
      std::uint64_t value = 0;
      for (int i = 0; i < width; ++i) {
        value |= static_cast<std::uint64_t>(byte(static_cast<std::uint32_t>(offset) + i)) << (8 * i);
      }
      return value;
    };
  };
  region.read = [&flash, read = gather(std::move(read))](std::uint64_t offset, int width) {
    ++flash.window_reads;
    return read(offset, width);
  };
  region.peek = gather(std::move(peek));
  region.write = [&flash, write = std::move(write)](std::uint64_t offset, std::uint64_t value, int width) {
    ++flash.window_writes;
    for (int i = 0; i < width; ++i) {
      write(static_cast<std::uint32_t>(offset) + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
  };
  return region;
}

}  // namespace

FlashAdapter::FlashAdapter(sim::Machine& machine, HwlAdapter* adapter)
    : ModuleState(adapter),
      registers(machine.clock, kRegisterWindow, kRegisters),
      machine_(machine),
      adapter_(adapter),
      operations_(adapter->Operations),
      flash_info_(adapter->FlashInfo) {
  window = RegisterWindow(registers);
  HwlAdapterOperations& ops = adapter_->Operations;
  UseWindowRegisters32(ops);
  ops.EnableFlashWrites = EnableWrites;
  ops.DisableFlashWrites = DisableWrites;
  ops.AcquireFlashOwnership = AcquireOwnership;
  ops.ReleaseFlashOwnership = ReleaseOwnership;
}

FlashAdapter::~FlashAdapter() { Unmap(); }

void FlashAdapter::ConnectLines(sim::SpiPart& part) {
  lines_.reset();
  lines_.emplace(registers, part,
                 sim::RegisterLineBits{kSpiControlRegister, kSpiClock, kSpiSelect, kSpiDataRegister, kSpiDataOut, kSpiDataIn});
  HwlFlashInfo& info = adapter_->FlashInfo;
  info.SpiControlRegister = kSpiControlRegister;
  info.SpiClockMask = kSpiClock;
  info.SpiSelectMask = kSpiSelect;
  info.SpiDataRegister = kSpiDataRegister;
  info.SpiDataOutMask = kSpiDataOut;
  info.SpiDataInMask = kSpiDataIn;
  info.SpiDataInShift = kSpiDataInShift;
}

void FlashAdapter::ConnectFlsw(sim::FlswEngine& engine) {
  registers.OnRead(kFlswControl, [&engine](sim::RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, engine.ReadControl());
  });
  registers.OnWrite(kFlswControl, [this, &engine](sim::RegisterFile&, std::uint32_t, std::uint64_t written) {
    const auto value = static_cast<std::uint32_t>(written);
    if (!ownership_held && (value & sim::flsw::kCommandMask) >> sim::flsw::kCommandShift == sim::flsw::kErase) {
      ++unowned_flsw_writes;
    }
    engine.WriteControl(value);
  });
  registers.OnRead(kFlswData, [&engine](sim::RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, engine.ReadData());
  });
  registers.OnWrite(kFlswData, [this, &engine](sim::RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (!ownership_held) ++unowned_flsw_writes;
    engine.WriteData(static_cast<std::uint32_t>(written));
  });
  registers.OnRead(kFlswCount, [&engine](sim::RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, engine.ReadCount());
  });
  registers.OnWrite(kFlswCount, [&engine](sim::RegisterFile&, std::uint32_t, std::uint64_t written) {
    engine.WriteCount(static_cast<std::uint32_t>(written));
  });
  HwlFlashInfo& info = adapter_->FlashInfo;
  info.FlswControlRegister = kFlswControl;
  info.FlswDataRegister = kFlswData;
  info.FlswCountRegister = kFlswCount;
  info.FlashSize = engine.size();
}

void FlashAdapter::MapWindow(sim::ParallelPart& part) {
  Place(ByteWindow(
      *this, part.row().size, [&part](std::uint32_t at) { return part.Read(at); },
      [&part](std::uint32_t at) { return part.memory()[at % part.memory().size()]; },
      [this, &part](std::uint32_t at, std::uint8_t byte) {
        if (writes_enabled) part.Write(at, byte);
      }));
}

void FlashAdapter::MapWindow(sim::SpiPart& part, bool programs, std::uint32_t size) {
  const auto array = static_cast<std::uint32_t>(part.memory().size());
  if (size == 0) size = array;
  // A window larger than the array repeats it, as an address decoder that
  // ignores the high lines would.
  auto byte = [&part](std::uint32_t at) { return part.memory()[at % part.memory().size()]; };
  Place(ByteWindow(*this, size, byte, byte, [this, &part, programs](std::uint32_t at, std::uint8_t value) {
    if (writes_enabled && programs) part.memory()[at % part.memory().size()] &= value;
  }));
}

void FlashAdapter::Place(sim::MemoryRegion region) {
  Unmap();
  const auto size = static_cast<std::uint32_t>(region.size);
  if (!machine_.memory.Add(std::move(region))) {
    ADD_FAILURE() << "the flash window overlaps a region already in physical memory";
    return;
  }
  placed_ = true;
  window_size_ = size;
  HWL_DEVICE_ADDRESS address = 0;
  if (HwlMapPhysicalMemory(&address, kFlashWindowBase, &window_size_) != 0 || address == 0) {
    ADD_FAILURE() << "the flash window could not be mapped";
    return;
  }
  window_ = address;
  HwlFlashInfo& info = adapter_->FlashInfo;
  info.WindowPhysical = kFlashWindowBase;
  info.WindowVirtual = window_;
  info.FlashSize = window_size_;
}

void FlashAdapter::Unmap() {
  if (window_ != 0) {
    EXPECT_EQ(HwlUnmapPhysicalMemory(window_, kFlashWindowBase, window_size_), 0u);
  }
  window_ = 0;
  window_size_ = 0;
  if (placed_) machine_.memory.Remove(kFlashWindowBase);
  placed_ = false;
  adapter_->FlashInfo.WindowPhysical = 0;
  adapter_->FlashInfo.WindowVirtual = 0;
}

void FlashAdapter::CountLineCallbacks() {
  adapter_->FlashInfo.Acquire = CountAcquire;
  adapter_->FlashInfo.Release = CountRelease;
}

}  // namespace test
