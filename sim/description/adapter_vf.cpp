#include "sim/description/adapter_vf.h"

#include <string_view>

#include "sim/hardware/pci.h"

namespace sim::description {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits up to `end` (at least one, at most `digits`), then the
// separator or the end of the text.
bool TakeHex(std::string_view& text, std::size_t digits, char end, std::uint32_t& value) {
  value = 0;
  std::size_t taken = 0;
  while (!text.empty() && Hex(text.front()) >= 0 && taken < digits) {
    value = value << 4 | static_cast<std::uint32_t>(Hex(text.front()));
    text.remove_prefix(1);
    ++taken;
  }
  if (taken == 0) return false;
  if (end == '\0') return text.empty();
  if (text.empty() || text.front() != end) return false;
  text.remove_prefix(1);
  return true;
}

struct Place {
  std::uint32_t bus = 0;
  std::uint32_t device = 0;
  std::uint32_t function = 0;
};

constexpr Field<Place> kPlaceFields[] = {
    {"bus", [](Context& c, const toml::node& n, const std::string& k, Place& s) { return c.Number(n, k, 0, 255, s.bus); }},
    {"device", [](Context& c, const toml::node& n, const std::string& k, Place& s) { return c.Number(n, k, 0, 31, s.device); }},
    {"function", [](Context& c, const toml::node& n, const std::string& k, Place& s) { return c.Number(n, k, 0, 7, s.function); }},
};

}  // namespace

// Its name as lspci prints it ("0d:00.0", hexadecimal) or a table of bus,
// device and function.
bool ReadAdapterFunction(Context& c, const toml::node& n, const std::string& k, std::optional<std::uint32_t>& pf) {
  if (n.is_table()) {
    Place place;
    if (!ReadFieldTable(c, n, k, kPlaceFields, place)) return false;
    pf = Pci::Key(place.bus, place.device, place.function);
    return true;
  }
  std::string name;
  if (!c.String(n, k, name, 16)) return false;
  std::string_view text = name;
  std::uint32_t bus = 0, device = 0, function = 0;
  if (!TakeHex(text, 2, ':', bus) || !TakeHex(text, 2, '.', device) || !TakeHex(text, 1, '\0', function) ||
      device > 31 || function > 7) {
    return c.Fail(n.source(), k, "expected a function as \"bb:dd.f\" (hexadecimal) or {bus, device, function}");
  }
  pf = Pci::Key(bus, device, function);
  return true;
}

// Six hexadecimal bytes separated by colons.
bool ReadAdapterAddress(Context& c, const toml::node& n, const std::string& k, std::array<std::uint8_t, 6>& address) {
  std::string text;
  if (!c.String(n, k, text, 32)) return false;
  std::string_view rest = text;
  for (std::size_t i = 0; i < address.size(); ++i) {
    std::uint32_t byte = 0;
    if (!TakeHex(rest, 2, i + 1 < address.size() ? ':' : '\0', byte)) {
      return c.Fail(n.source(), k, "expected six bytes as \"02:7A:1C:00:12:10\"");
    }
    address[i] = static_cast<std::uint8_t>(byte);
  }
  return true;
}

bool ReadSriovPageSize(Context& c, const toml::node& n, const std::string& k, std::uint32_t& page_size) {
  if (!c.Number(n, k, 1, 0xFFFFFFFF, page_size)) return false;
  if ((page_size & (page_size - 1)) != 0 || (page_size & kSriovPageSizes) == 0) {
    return c.Fail(n.source(), k, "is one of the supported sizes: 1, 2, 16, 64, 256 or 1024 (4K pages to 4M)");
  }
  return true;
}

}  // namespace sim::description
