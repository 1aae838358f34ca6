// PCI configuration spaces.
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "sim/limits.h"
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

std::string Pci::Name(std::uint32_t key) {
  char name[16];
  std::snprintf(name, sizeof(name), "%02x:%02x.%x", (key >> 8) & 0xFF, (key >> 3) & 0x1F, key & 7);
  return name;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the hexadecimal digits at the front of text; false when there are
// none. The value stops growing at 0xFFFFFFFF.
bool TakeHex(std::string_view& text, std::uint32_t& value) {
  value = 0;
  std::size_t used = 0;
  for (; used < text.size() && HexDigit(text[used]) >= 0; ++used) {
    value = value > 0x0FFFFFFF ? 0xFFFFFFFF : value << 4 | static_cast<std::uint32_t>(HexDigit(text[used]));
  }
  text.remove_prefix(used);
  return used > 0;
}

bool Take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "[dddd:]bb:dd.f", then the end or a space before the class and name.
bool ParseHeader(std::string_view line, std::uint32_t& bus, std::uint32_t& device, std::uint32_t& function) {
  std::uint32_t first = 0, second = 0;
  if (!TakeHex(line, first) || !Take(line, ':') || !TakeHex(line, second)) return false;
  bus = first;
  device = second;
  if (Take(line, ':')) {  // the first number was the domain
    bus = second;
    if (!TakeHex(line, device)) return false;
  }
  const std::size_t digits = line.size();
  if (!Take(line, '.') || !TakeHex(line, function) || digits - line.size() != 2) return false;
  return line.empty() || line.front() == ' ';
}

}  // namespace

// Lines of the form "00:16.0 Class: name" start a function (a domain prefix
// "0000:" may come first); lines "40: 45 02 00 90 ..." hold its bytes.
// Indented lines (lspci's verbose details) are skipped.
std::string Pci::LoadLspci(const std::string& text) {
  // Read into a draft first: a refused text changes nothing.
  std::map<std::uint32_t, PciFunction> loaded;
  std::map<std::uint32_t, std::size_t> header_lines;
  PciFunction* current = nullptr;
  std::uint32_t current_key = 0;
  bool current_has_bytes = false;
  std::size_t line_number = 0;
  const auto at = [&line_number](const std::string& problem) {
    return "line " + std::to_string(line_number) + ": " + problem;
  };
  const auto no_bytes = [&]() {
    return "line " + std::to_string(header_lines[current_key]) + ": function " + Name(current_key) +
           " has no configuration bytes";
  };

  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;

    std::string_view bytes = line;
    std::uint32_t offset = 0;
    if (!TakeHex(bytes, offset) || !Take(bytes, ':')) {
      return at("neither a function header nor configuration bytes");
    }
    if (!bytes.empty() && bytes.front() != ' ' && bytes.front() != '\t') {
      std::uint32_t bus = 0, device = 0, function = 0;
      if (!ParseHeader(line, bus, device, function)) return at("not a function header");
      if (bus > 255 || device > 31 || function > 7) return at("no such function");
      if (current != nullptr && !current_has_bytes) return no_bytes();
      current_key = Key(bus, device, function);
      if (const auto first = header_lines.find(current_key); first != header_lines.end()) {
        return at("function " + Name(current_key) + " is described again (first at line " +
                  std::to_string(first->second) + ")");
      }
      if (functions.count(current_key) != 0) return at("function " + Name(current_key) + " is already described");
      if (functions.size() + loaded.size() >= kMaxPciFunctions) {
        return at("more than " + std::to_string(kMaxPciFunctions) + " functions");
      }
      header_lines[current_key] = line_number;
      current = &loaded[current_key];
      current_has_bytes = false;
      continue;
    }

    if (current == nullptr) return at("bytes before any function header");
    while (true) {
      while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t')) bytes.remove_prefix(1);
      if (bytes.empty()) break;
      const std::string_view byte = bytes.substr(0, bytes.find_first_of(" \t"));
      bytes.remove_prefix(byte.size());
      if (byte.size() != 2 || HexDigit(byte[0]) < 0 || HexDigit(byte[1]) < 0) {
        return at("bad configuration byte '" + std::string(byte) + "'");
      }
      if (offset >= current->config.size()) {
        char name[16];
        std::snprintf(name, sizeof(name), "0x%X", offset);
        return at("offset " + std::string(name) + " is past the 4 KiB configuration space");
      }
      current->config[offset++] = static_cast<std::uint8_t>(HexDigit(byte[0]) << 4 | HexDigit(byte[1]));
      current_has_bytes = true;
    }
  }
  if (current == nullptr) return "no function header";
  if (!current_has_bytes) return no_bytes();
  functions.merge(loaded);
  return "";
}

}  // namespace sim
