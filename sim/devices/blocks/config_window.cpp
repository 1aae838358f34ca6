#include "sim/devices/blocks/config_window.h"

#include <optional>

namespace sim {

void ConfigWindow::Attach(PciFunction& function, RegisterFile& registers) {
  // The data dword reaches the register the address dword names while its
  // enable bit is set; otherwise both are plain configuration bytes.
  auto read_before = function.on_read;
  function.on_read = [this, &function, &registers, read_before](std::uint32_t offset,
                                                                int width) -> std::optional<std::uint32_t> {
    if (width != 4 || (offset != kAddress && offset != kData)) {
      return read_before ? read_before(offset, width) : std::nullopt;
    }
    const std::uint32_t address = function.Dword(kAddress);
    std::uint32_t value = function.Dword(offset);
    if (offset == kData && (address & kEnable) != 0) {
      value = broken ? 0xFFFFFFFF : static_cast<std::uint32_t>(registers.Read(address & ~kEnable, 4));
    }
    log.push_back({offset, value, false});
    return value;
  };
  auto write_before = function.on_write;
  function.on_write = [this, &registers, write_before](PciFunction& f, std::uint32_t offset, std::uint32_t value,
                                                       int width) {
    if (width == 4 && (offset == kAddress || offset == kData)) {
      log.push_back({offset, value, true});
      const std::uint32_t address = f.Dword(kAddress);
      if (offset == kData && (address & kEnable) != 0 && !broken) registers.Write(address & ~kEnable, value, 4);
    }
    if (write_before) write_before(f, offset, value, width);
  };
}

}  // namespace sim
