// A gigabit virtual function as a kind of [[adapter]] (`model =
// "lan1g_vf"`): which physical function it belongs to, its number there and
// the address that PF hands out to it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/description/adapter.h"
#include "sim/devices/lan1g/lan1g_bar_layout.h"
#include "sim/devices/lan1g/lan1g_vf.h"

namespace sim::description {
namespace {

// MAC types (device ID bits 4-11) of the physical functions with virtual
// functions.
constexpr std::uint8_t kPfTypes[] = {26, 28, 29};

bool OfTypes(std::uint16_t device_id, std::span<const std::uint8_t> types) {
  if ((device_id & 0xF000) != 0x1000) return false;
  const auto type = static_cast<std::uint8_t>(device_id >> 4);
  for (std::uint8_t t : types) {
    if (t == type) return true;
  }
  return false;
}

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

struct VfSettings {
  std::optional<std::uint32_t> pf;
  std::optional<std::uint32_t> number;
  std::array<std::uint8_t, 6> address{};
  toml::source_region where;
};

// The PF's function: its name as lspci prints it ("0d:00.0", hexadecimal)
// or a table of bus, device and function.
bool ReadPf(Context& c, const toml::node& n, const std::string& k, VfSettings& s) {
  if (n.is_table()) {
    Place place;
    if (!ReadFieldTable(c, n, k, kPlaceFields, place)) return false;
    s.pf = Pci::Key(place.bus, place.device, place.function);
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
  s.pf = Pci::Key(bus, device, function);
  return true;
}

// Six hexadecimal bytes separated by colons.
bool ReadAddress(Context& c, const toml::node& n, const std::string& k, VfSettings& s) {
  std::string text;
  if (!c.String(n, k, text, 32)) return false;
  std::string_view rest = text;
  for (std::size_t i = 0; i < s.address.size(); ++i) {
    std::uint32_t byte = 0;
    if (!TakeHex(rest, 2, i + 1 < s.address.size() ? ':' : '\0', byte)) {
      return c.Fail(n.source(), k, "expected six bytes as \"02:7A:1C:00:12:10\"");
    }
    s.address[i] = static_cast<std::uint8_t>(byte);
  }
  return true;
}

constexpr Field<VfSettings> kVfFields[] = {
    {"pf", ReadPf},
    {"number", [](Context& c, const toml::node& n, const std::string& k, VfSettings& s) {
       return c.Number(n, k, 0, lan1g_vf::kPfVfs - 1, s.number.emplace());
     }},
    {"address", ReadAddress},
};

class Lan1gVfSettings final : public AdapterSettings {
 public:
  std::span<const std::string_view> Keys() const override { return kKeys; }
  bool Read(Context& context, const toml::node& node, std::string_view, const std::string& key) override {
    settings_.where = node.source();
    read_ = true;
    return ReadFieldTable(context, node, key, kVfFields, settings_);
  }
  bool Check(Context& context, const toml::source_region& where, const std::string& key) const override {
    if (!read_) return context.Fail(where, key, "needs vf = {pf, number}");
    if (!settings_.pf || !settings_.number) return context.Fail(settings_.where, Join(key, "vf"), "needs a pf and a number");
    return true;
  }
  std::unique_ptr<AdapterModel> Make(Clock& clock, std::uint16_t) override {
    auto vf = std::make_unique<Lan1gVf>(clock);
    vf->pf_location = *settings_.pf;
    vf->pf_number = *settings_.number;
    vf->address = settings_.address;
    return vf;
  }
  std::optional<std::uint32_t> Partner() const override { return settings_.pf; }
  bool CheckPartner(Context& context, const std::string& key, std::string_view model,
                    std::uint16_t device_id) const override {
    if (model != "lan1g" || !OfTypes(device_id, kPfTypes)) {
      return context.Fail(settings_.where, Join(Join(key, "vf"), "pf"),
                          "names no lan1g adapter with virtual functions (MAC type 26, 28 or 29)");
    }
    return true;
  }

 private:
  static constexpr std::string_view kKeys[] = {"vf"};
  VfSettings settings_;
  bool read_ = false;
};

}  // namespace

extern constinit const AdapterKind kLan1gVfAdapterKind = {
    .model = Lan1gVf::kModel,
    .settings = []() -> std::unique_ptr<AdapterSettings> { return std::make_unique<Lan1gVfSettings>(); },
    .readme = "sim/devices/lan1g/README.md",
    .bars = kLan1gBarLayout,
};

}  // namespace sim::description
