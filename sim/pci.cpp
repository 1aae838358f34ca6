// PCI configuration spaces.
#include <cctype>
#include <cstring>
#include <sstream>

#include "sim/platform.h"

namespace sim {

std::uint32_t PciFunction::Dword(std::uint32_t offset) const {
  std::uint32_t value = 0;
  std::memcpy(&value, &config[offset & 0xFFC], 4);
  return value;
}

void PciFunction::SetDword(std::uint32_t offset, std::uint32_t value) {
  std::memcpy(&config[offset & 0xFFC], &value, 4);
}

PciFunction& Pci::Add(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint16_t vendor_id,
                      std::uint16_t device_id) {
  PciFunction& added = functions[Key(bus, device, function)];
  added.SetDword(0, (static_cast<std::uint32_t>(device_id) << 16) | vendor_id);
  return added;
}

std::uint32_t Pci::Read(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint32_t offset) const {
  const auto found = functions.find(Key(bus, device, function));
  if (found == functions.end() || offset >= 4096) return 0xFFFFFFFFu;
  return found->second.Dword(offset);
}

// Lines of the form "00:16.0 Class: name" start a function (a domain prefix
// "0000:" may come first); lines "40: 45 02 00 90 ..." hold its bytes.
std::string Pci::LoadLspci(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  PciFunction* current = nullptr;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty() || std::isspace(static_cast<unsigned char>(line[0])) != 0) continue;
    unsigned domain = 0, bus = 0, device = 0, function = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%x:%x:%x.%x%n", &domain, &bus, &device, &function, &used) == 4 ||
        std::sscanf(line.c_str(), "%x:%x.%x%n", &bus, &device, &function, &used) == 3) {
      if (static_cast<std::size_t>(used) < line.size() && line[static_cast<std::size_t>(used)] != ' ') {
        return "line " + std::to_string(line_number) + ": not a function header";
      }
      if (bus > 255 || device > 31 || function > 7) return "line " + std::to_string(line_number) + ": no such function";
      current = &functions[Key(bus, device, function)];
      current->config.fill(0);
      continue;
    }
    unsigned offset = 0;
    used = 0;
    std::sscanf(line.c_str(), "%x:%n", &offset, &used);
    if (used == 0) {
      return "line " + std::to_string(line_number) + ": neither a function header nor configuration bytes";
    }
    if (current == nullptr) return "line " + std::to_string(line_number) + ": bytes before any function header";
    std::istringstream bytes(line.substr(static_cast<std::size_t>(used)));
    std::string byte;
    while (bytes >> byte) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(byte.c_str(), &end, 16);
      if (byte.size() != 2 || *end != '\0' || offset >= 4096) {
        return "line " + std::to_string(line_number) + ": bad configuration byte '" + byte + "'";
      }
      current->config[offset++] = static_cast<std::uint8_t>(value);
    }
  }
  return "";
}

}  // namespace sim
