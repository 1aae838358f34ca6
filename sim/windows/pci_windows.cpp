// The operating system's views of the PCI functions, derived from their
// configuration spaces as the system's bus driver would report them.
#include "sim/windows/pci_windows.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "os/registry.h"
#include "sim/machine.h"
#include "sim/core/record_fields.h"

namespace sim {
namespace {

constexpr std::string_view kEnumRoot = "HKLM\\System\\CurrentControlSet\\Enum\\PCI";
constexpr std::string_view kResourceMapKey = "HKLM\\Hardware\\Resourcemap\\PnP Manager\\PnpManager";
constexpr os::DWORD kRegResourceList = 8;  // REG_RESOURCE_LIST
constexpr std::uint32_t kPciBusInterface = 5;
constexpr std::uint8_t kShareExclusive = 1;
constexpr std::uint8_t kShareShared = 3;
constexpr std::uint16_t kPortIo = 0x0001;                 // port flags: in I/O space
constexpr std::uint16_t kMemoryPrefetchable = 0x0004;     // memory flags
constexpr std::size_t kFullHeader = 16;
constexpr std::size_t kPartialSize = 16;
constexpr std::uint32_t kCorruptExtraPartials = 100;  // what a corrupt list claims beyond what it holds

struct Partial {
  std::uint8_t type = 0;
  std::uint8_t share = 0;
  std::uint16_t flags = 0;
  std::uint64_t start = 0;  // ports and memory
  std::uint32_t length = 0;
  std::uint32_t level = 0, vector = 0, affinity = 0;  // interrupts
};

struct FunctionView {
  std::uint32_t key = 0;
  const PciFunction* function = nullptr;
  std::string instance_id;  // without "PCI\"
};

std::string Format(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof(text), format, values...);
  return text;
}

std::uint16_t Word(const PciFunction& function, std::uint32_t offset) {
  return static_cast<std::uint16_t>(function.Get(offset, 2));
}

// "VEN_vvvv&DEV_dddd&SUBSYS_ssssuuuu&REV_rr\<instance>": the instance part
// is unique per function, as the system's is.
std::string InstanceId(std::uint32_t key, const PciFunction& function) {
  const bool type0 = (function.config[0x0E] & 0x7F) == 0;
  const std::uint16_t subsystem_vendor = type0 ? Word(function, 0x2C) : 0;
  const std::uint16_t subsystem = type0 ? Word(function, 0x2E) : 0;
  const std::uint32_t bus = key >> 8;
  return Format("VEN_%04X&DEV_%04X&SUBSYS_%04X%04X&REV_%02X\\%u&%08X&0&%02X", Word(function, 0),
                Word(function, 2), subsystem, subsystem_vendor, function.config[0x08], bus == 0 ? 3u : 4u,
                0x2A7C1D00u + bus, key & 0xFF);
}

// What the function decodes: its BARs in order, then its interrupt, after
// the device-private entry the system puts first.
std::vector<Partial> Resources(const PciFunction& function, std::uint32_t affinity) {
  std::vector<Partial> partials;
  partials.push_back({kResourceDevicePrivate, 0, 0, 0, 0, 1, 0, 0});
  const std::uint8_t header_type = function.config[0x0E] & 0x7F;
  const int bars = header_type == 0 ? 6 : header_type == 1 ? 2 : 1;
  for (int i = 0; i < bars; ++i) {
    const std::uint32_t value = function.Dword(kPciFirstBar + 4 * i);
    if (value == 0) continue;
    Partial partial;
    partial.share = kShareExclusive;
    partial.length = function.bars[i] ? static_cast<std::uint32_t>(function.bars[i]->size) : 0;
    if ((value & 1) != 0) {
      partial.type = kResourcePort;
      partial.flags = kPortIo;
      partial.start = value & ~3u;
    } else {
      partial.type = kResourceMemory;
      partial.flags = (value & 8) != 0 ? kMemoryPrefetchable : 0;
      partial.start = value & ~0xFu;
      if (((value >> 1) & 3) == 2 && i + 1 < bars) {
        partial.start |= static_cast<std::uint64_t>(function.Dword(kPciFirstBar + 4 * (i + 1))) << 32;
        ++i;
      }
    }
    partials.push_back(partial);
  }
  if (function.config[kPciInterruptPin] != 0) {
    const std::uint32_t line = function.config[0x3C];
    Partial interrupt;
    interrupt.type = kResourceInterrupt;
    interrupt.share = kShareShared;
    interrupt.level = interrupt.vector = line;
    interrupt.affinity = affinity;
    partials.push_back(interrupt);
  }
  return partials;
}

// One full descriptor for the function's bus; `claimed` partial descriptors
// in its count (more than it holds for a corrupt list).
std::vector<std::uint8_t> ResourceList(std::uint32_t bus, const std::vector<Partial>& partials,
                                       std::uint32_t claimed) {
  std::vector<std::uint8_t> list(4 + kFullHeader + kPartialSize * partials.size());
  StoreU32(list.data(), 0, 1);
  StoreU32(list.data(), 4, kPciBusInterface);
  StoreU32(list.data(), 8, bus);
  StoreU16(list.data(), 12, 1);
  StoreU16(list.data(), 14, 1);
  StoreU32(list.data(), 16, claimed);
  std::size_t at = 4 + kFullHeader;
  for (const Partial& p : partials) {
    list[at] = p.type;
    list[at + 1] = p.share;
    StoreU16(list.data(), at + 2, p.flags);
    if (p.type == kResourceInterrupt || p.type == kResourceDevicePrivate) {
      StoreU32(list.data(), at + 4, p.level);
      StoreU32(list.data(), at + 8, p.vector);
      StoreU32(list.data(), at + 12, p.affinity);
    } else {
      StoreU32(list.data(), at + 4, static_cast<std::uint32_t>(p.start));
      StoreU32(list.data(), at + 8, static_cast<std::uint32_t>(p.start >> 32));
      StoreU32(list.data(), at + 12, p.length);
    }
    at += kPartialSize;
  }
  return list;
}

std::vector<std::uint8_t> MultiSz(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> data;
  for (const std::string& text : texts) {
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
  }
  data.push_back(0);
  return data;
}

// The identifiers the system matches drivers by, the class code among them.
std::vector<std::uint8_t> CompatibleIds(const PciFunction& function) {
  const std::string vendor = Format("PCI\\VEN_%04X", Word(function, 0));
  const std::string device = Format("%s&DEV_%04X", vendor.c_str(), Word(function, 2));
  const std::string class_code = Format("CC_%02X%02X", function.config[0x0B], function.config[0x0A]);
  const std::string full_class = Format("%s%02X", class_code.c_str(), function.config[0x09]);
  return MultiSz({Format("%s&REV_%02X", device.c_str(), function.config[0x08]), device,
                  vendor + "&" + full_class, vendor + "&" + class_code, vendor, "PCI\\" + full_class,
                  "PCI\\" + class_code});
}

std::vector<FunctionView> Views(Machine& machine) {
  std::vector<FunctionView> views;
  const Pci& pci = machine.pci();
  for (const auto& [key, function] : pci.functions) {
    if ((pci.Read(key >> 8, (key >> 3) & 31, key & 7, 0) & 0xFFFF) == 0xFFFF) continue;
    views.push_back({key, &function, InstanceId(key, function)});
  }
  return views;
}

bool OnOrAbove(std::string_view path, std::string_view root) {
  return root == path || (root.starts_with(path) && root[path.size()] == '\\');
}

class DerivedKeys {
 public:
  std::map<std::string, RegistryKeyData> keys;

  RegistryKeyData& Key(std::string_view written) {
    const std::string path = Registry::Normalise(written);
    RegistryKeyData& data = keys[path];
    // A key made before brought its parents.
    if (!data.path.empty()) return data;
    data.path = std::string(written);
    // Parents, nearest first, up to one made before: it brought its own
    // (every call of a program derives these keys, so this walk is short).
    for (auto cut = written.rfind('\\'); cut != std::string_view::npos && cut > 0; cut = written.rfind('\\', cut - 1)) {
      RegistryKeyData& parent = keys[Registry::Normalise(written.substr(0, cut))];
      if (!parent.path.empty()) break;
      parent.path = std::string(written.substr(0, cut));
    }
    return data;
  }
  void Set(std::string_view key, std::string_view name, os::DWORD type, std::vector<std::uint8_t> data) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Key(key).values[lower] = RegistryValue{type, std::move(data), std::string(name)};
  }
};

// The driver key of the first registered device model that runs the function.
std::optional<std::string> DriverKey(Machine& machine, std::uint32_t function) {
  for (const DeviceEntry& entry : machine.devices().entries()) {
    if (!entry.driver_key) continue;
    if (std::optional<std::string> key = entry.driver_key(machine, function)) return key;
  }
  return std::nullopt;
}

}  // namespace

std::vector<PciDeviceRecord> PciDeviceList(Machine& machine) {
  std::vector<PciDeviceRecord> list;
  for (const FunctionView& view : Views(machine)) {
    PciDeviceRecord record;
    record.function = view.key;
    record.instance_id = "PCI\\" + view.instance_id;
    if (!view.function->os_view.location_fails) {
      record.location = Format("PCI bus %u, device %u, function %u", view.key >> 8, (view.key >> 3) & 31, view.key & 7);
    }
    record.driver_key = DriverKey(machine, view.key);
    list.push_back(std::move(record));
  }
  return list;
}

namespace {

const std::string& EnumRoot() {
  static const std::string root = Registry::Normalise(kEnumRoot);
  return root;
}
const std::string& MapRoot() {
  static const std::string root = Registry::Normalise(kResourceMapKey);
  return root;
}

// Whether `path` is on, above or under Enum\PCI or the resource map.
bool Related(std::string_view path) {
  const std::string& enum_root = EnumRoot();
  return OnOrAbove(path, enum_root) || OnOrAbove(path, MapRoot()) ||
         (path.starts_with(enum_root) && path.size() > enum_root.size() && path[enum_root.size()] == '\\');
}

// The Enum\PCI keys and the resource map, for a related path.
std::map<std::string, RegistryKeyData> FunctionKeys(Machine& machine, std::string_view path) {
  const bool want_map = OnOrAbove(path, MapRoot());
  // Only the keys on the way to `path` or below it are built: a program's
  // every registry call asks, and most name one function's key.
  DerivedKeys derived;
  int mapped = 0;
  for (const FunctionView& view : Views(machine)) {
    const PciOsView& os_view = view.function->os_view;
    const std::string instance = std::string(kEnumRoot) + "\\" + view.instance_id;
    const std::string instance_path = Registry::Normalise(instance);
    const bool want_enum = OnOrAbove(path, instance_path) || path.starts_with(instance_path + "\\");
    if (!want_enum && !want_map) continue;
    // What the function decodes, only for the keys asked for: most calls name one function.
    const std::vector<Partial> partials = Resources(*view.function, machine.os_identity().affinity_mask);
    const std::uint32_t bus = view.key >> 8;
    const auto count = static_cast<std::uint32_t>(partials.size());
    const std::vector<std::uint8_t> raw = ResourceList(bus, partials, count);
    if (want_enum && os_view.enum_key) {
      derived.Set(instance, "CompatibleIDs", os::REG_MULTI_SZ, CompatibleIds(*view.function));
      derived.Key(instance + "\\Control");
      derived.Key(instance + "\\LogConf");
      using Resources = PciOsView::Resources;
      if (os_view.resources == Resources::kAllocated) {
        derived.Set(instance + "\\Control", "AllocConfig", kRegResourceList, raw);
      } else if (os_view.resources == Resources::kCorrupt) {
        derived.Set(instance + "\\Control", "AllocConfig", kRegResourceList,
                    ResourceList(bus, partials, count + kCorruptExtraPartials));
      }
      if (os_view.resources != Resources::kNone) {
        derived.Set(instance + "\\LogConf", "BootConfig", kRegResourceList, raw);
      }
    }
    if (!want_map || os_view.resources == PciOsView::Resources::kNone) continue;
    std::vector<Partial> translated = partials;
    for (Partial& p : translated) {
      if (p.type == kResourceInterrupt && os_view.translated_vector) p.vector = *os_view.translated_vector;
    }
    const std::string name = Format("\\Device\\NTPNP_PCI%04d", mapped++);
    derived.Set(kResourceMapKey, name + ".Raw", kRegResourceList, raw);
    derived.Set(kResourceMapKey, name + ".Translated", kRegResourceList, ResourceList(bus, translated, count));
  }
  return std::move(derived.keys);
}

// Everything the keys above are made of: the processors' affinity mask and
// each function's place, power, header (IDs, class, BARs, subsystem,
// interrupt), BAR sizes and faults. Equal fingerprints give equal keys.
void Fingerprint(Machine& machine, std::string& out) {
  constexpr std::size_t kHeaderBytes = 0x40;
  out.clear();
  const auto put = [&out](const auto& value) { out.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
  put(machine.os_identity().affinity_mask);
  for (const auto& [key, function] : machine.pci().functions) {
    put(key);
    put(function.powered);
    out.append(reinterpret_cast<const char*>(function.config.data()), kHeaderBytes);
    for (const std::optional<Bar>& bar : function.bars) put(bar ? bar->size + 1 : std::uint64_t{0});
    const PciOsView& os_view = function.os_view;
    put(os_view.location_fails);
    put(os_view.enum_key);
    put(os_view.resources);
    put(os_view.translated_vector ? std::uint64_t{*os_view.translated_vector} + 1 : std::uint64_t{0});
  }
}

// The keys of the last paths asked, while the functions stay as they were:
// a program asks for one function's keys again and again (an open reads its
// Enum key a dozen times), and deriving them costs far more than the check.
const std::map<std::string, RegistryKeyData>& CachedFunctionKeys(Machine& machine, std::string_view path) {
  constexpr std::size_t kPaths = 16;
  struct Cache {
    std::string fingerprint;
    std::map<std::string, std::map<std::string, RegistryKeyData>, std::less<>> by_path;
  };
  static const std::map<std::string, RegistryKeyData> kNone;
  if (!Related(path)) return kNone;
  thread_local Cache cache;
  thread_local std::string now;
  Fingerprint(machine, now);
  if (now != cache.fingerprint) {
    cache.by_path.clear();
    cache.fingerprint.swap(now);
  }
  auto found = cache.by_path.find(path);
  if (found == cache.by_path.end()) {
    if (cache.by_path.size() >= kPaths) cache.by_path.clear();
    found = cache.by_path.emplace(std::string(path), FunctionKeys(machine, path)).first;
  }
  return found->second;
}

void AddDeviceKeys(Machine& machine, std::string_view path, std::map<std::string, RegistryKeyData>& keys) {
  for (const DeviceEntry& entry : machine.devices().entries()) {
    if (entry.registry_keys) entry.registry_keys(machine, path, keys);
  }
}

}  // namespace

std::map<std::string, RegistryKeyData> DerivedRegistryKeys(Machine& machine, std::string_view path) {
  std::map<std::string, RegistryKeyData> keys = CachedFunctionKeys(machine, path);
  AddDeviceKeys(machine, path, keys);
  return keys;
}

namespace {

// The stand-in's node, kept between calls: a device look-up makes a few
// hundred registry calls, and each would make and free one.
std::map<std::string, RegistryKeyData>::node_type& SpareStandIn() {
  thread_local std::map<std::string, RegistryKeyData>::node_type node;
  return node;
}

}  // namespace

// The devices' keys reach others by their own paths only: with the one key
// of the functions' at `path`, they leave it as they would among the rest. A
// blank stand-in for that key shows whether they touch it at all (a device
// that adds to the key or names it leaves a mark on it); untouched, the key
// is the cached one as it is, read in place rather than copied.
const RegistryKeyData* DerivedRegistryKey(Machine& machine, const std::string& path,
                                          std::map<std::string, RegistryKeyData>& scratch) {
  const std::map<std::string, RegistryKeyData>& cached = CachedFunctionKeys(machine, path);
  const auto found = cached.find(path);
  scratch.clear();
  if (found != cached.end()) {
    std::map<std::string, RegistryKeyData>::node_type& spare = SpareStandIn();
    if (spare.empty()) {
      scratch[path];
    } else {
      spare.key() = path;
      scratch.insert(std::move(spare));
    }
  }
  AddDeviceKeys(machine, path, scratch);
  const auto placed = scratch.find(path);
  if (found == cached.end()) return placed == scratch.end() ? nullptr : &placed->second;
  if (placed != scratch.end() && placed->second.path.empty() && placed->second.values.empty()) {
    SpareStandIn() = scratch.extract(placed);
    return &found->second;
  }
  scratch.clear();
  scratch.insert(*found);
  AddDeviceKeys(machine, path, scratch);
  const auto made = scratch.find(path);
  return made == scratch.end() ? nullptr : &made->second;
}

}  // namespace sim
