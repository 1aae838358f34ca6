// The [[services]] section: services by name, the path of their executable,
// its version resource, and the devices a driver service offers; the
// [service_manager] section: the manager's own faults; and the
// [[file_versions]] section: files on the machine with a version resource
// and no service (driver images a program installs itself).
#include "sim/description/description.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/core/limits.h"
#include "sim/windows/services.h"

namespace sim::description {
namespace {

constexpr std::size_t kMaxServiceNameLength = 256;  // the system's own bound
constexpr std::int64_t kFixedPartMax = 52;

// "a.b.c.d", four numbers 0..65535: the most-significant word a<<16|b and
// the least-significant word c<<16|d.
std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseVersion(std::string_view text) {
  std::uint32_t parts[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (!text.starts_with('.')) return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    std::uint32_t value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 6) {
      value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || value > 0xFFFF) return std::nullopt;
    parts[i] = value;
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return std::pair{parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

using VersionWords = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

bool ReadVersion(Context& context, const toml::node& node, const std::string& key, VersionWords& out) {
  std::string text;
  if (!context.String(node, key, text)) return false;
  out = ParseVersion(text);
  if (!out) return context.Fail(node.source(), key, "expected a version a.b.c.d, four numbers 0..65535");
  return true;
}

// A name that stands after "\\.\" or names a service: not empty, no folders.
bool ReadPlainName(Context& context, const toml::node& node, const std::string& key, std::string& out) {
  if (!context.String(node, key, out, kMaxServiceNameLength)) return false;
  if (out.empty() || out.find_first_of("\\/") != std::string::npos) {
    return context.Fail(node.source(), key, "expected a name, neither empty nor holding \\ or /");
  }
  return true;
}

struct ServiceDraft {
  std::optional<std::string> name;
  ServiceModel model;
  VersionWords product;
  VersionWords file;
  FileVersion faults;
  bool version_faults = false;  // a version fault key was given
};

using ServiceField = Field<ServiceDraft>;
constexpr ServiceField kServiceFields[] = {
    {"name", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) { return ReadPlainName(c, n, k, s.name.emplace()); }},
    {"binary_path", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) { return c.String(n, k, s.model.binary_path); }},
    {"product_version", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) { return ReadVersion(c, n, k, s.product); }},
    {"file_version", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) { return ReadVersion(c, n, k, s.file); }},
    {"devices", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) {
       const toml::array* names = c.Array(n, k);
       if (names == nullptr) return false;
       for (std::size_t i = 0; i < names->size(); ++i) {
         std::string name;
         if (!ReadPlainName(c, (*names)[i], Index(k, i), name)) return false;
         s.model.devices.push_back(std::move(name));
       }
       return true;
     }},
    {"open_fails", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) { return c.Bool(n, k, s.model.open_fails); }},
    {"config_fails", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) { return c.Bool(n, k, s.model.config_fails); }},
    {"config_short_by", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) { return c.Dword(n, k, s.model.config_short_by); }},
    {"start_error", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) { return c.Dword(n, k, s.model.start_error); }},
    {"version_read_fails", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) {
       s.version_faults = true;
       return c.Bool(n, k, s.faults.read_fails);
     }},
    {"version_size_short_by", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) {
       s.version_faults = true;
       return c.Dword(n, k, s.faults.size_short_by);
     }},
    {"fixed_part_bytes", [](Context& c, const toml::node& n, const std::string& k, ServiceDraft& s) {
       s.version_faults = true;
       return c.Number(n, k, 0, kFixedPartMax, s.faults.fixed_part_bytes);
     }},
};

bool ReadServices(Context& context, const toml::node& node, const std::string& key, Services& draft) {
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    return context.Fail(node.source(), key, "expected an array of tables, [[services]]");
  }
  std::map<std::string, std::uint32_t> lines;  // where each service of this description is
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string entry_key = Index(key, i);
    const toml::node& entry = (*list)[i];
    ServiceDraft service;
    if (!ReadFieldTable(context, entry, entry_key, kServiceFields, service)) return false;
    if (!service.name) return context.Fail(entry.source(), entry_key, "a service needs its 'name'");
    const auto [seen, first] = lines.emplace(Services::Key(*service.name), entry.source().begin.line);
    if (!first) {
      return context.Fail(entry.source(), entry_key,
                          "service '" + *service.name + "' is described twice (first on line " +
                              std::to_string(seen->second) + ")");
    }
    if ((service.file || service.version_faults) && !service.product) {
      return context.Fail(entry.source(), entry_key, "the version keys need 'product_version'");
    }
    const std::string executable = Services::ExecutableOf(service.model.binary_path);
    if (service.product && executable.empty()) {
      return context.Fail(entry.source(), entry_key, "a version needs the 'binary_path' of the executable");
    }
    if (!context.Spend(1 + service.model.devices.size(), kMaxServices, entry.source(), entry_key,
                       "services and their devices")) {
      return false;
    }
    service.model.name = *service.name;
    draft.services[Services::Key(*service.name)] = std::move(service.model);
    if (service.product) {
      FileVersion version = service.faults;
      std::tie(version.product_ms, version.product_ls) = *service.product;
      std::tie(version.file_ms, version.file_ls) = service.file ? *service.file : *service.product;
      draft.SetVersion(executable, version);
    }
  }
  return true;
}

// The draft of the service manager, which [service_manager] and
// [[file_versions]] fill too.
class ServicesSection final : public Section {
 public:
  static constexpr std::string_view kName = "services";
  explicit ServicesSection(const Machine& machine) : services(machine.services()) {}
  bool Read(Context& context, const toml::node& node, const std::string& key, Drafts&) override {
    return ReadServices(context, node, key, services);
  }
  void Commit(Machine& machine) override { machine.services() = std::move(services); }

  Services services;
};

// A section that reads into the services' draft and commits nothing itself.
template <bool (*kRead)(Context&, const toml::node&, const std::string&, Services&)>
class ServicesPart final : public Section {
 public:
  explicit ServicesPart(const Machine&) {}
  bool Read(Context& context, const toml::node& node, const std::string& key, Drafts& drafts) override {
    return kRead(context, node, key, drafts.Get<ServicesSection>().services);
  }
  void Commit(Machine&) override {}
};

using ManagerField = Field<Services>;
constexpr ManagerField kManagerFields[] = {
    {"fails", [](Context& c, const toml::node& n, const std::string& k, Services& s) { return c.Bool(n, k, s.manager_fails); }},
    {"create_error", [](Context& c, const toml::node& n, const std::string& k, Services& s) { return c.Dword(n, k, s.create_error); }},
};


constexpr std::size_t kMaxPathLength = 260;

struct FileVersionDraft {
  std::optional<std::string> path;
  VersionWords file;
  VersionWords product;
  FileVersion faults;
};

using FileVersionField = Field<FileVersionDraft>;
constexpr FileVersionField kFileVersionFields[] = {
    {"path", [](Context& c, const toml::node& n, const std::string& k, FileVersionDraft& s) { return c.String(n, k, s.path.emplace(), kMaxPathLength); }},
    {"file_version", [](Context& c, const toml::node& n, const std::string& k, FileVersionDraft& s) { return ReadVersion(c, n, k, s.file); }},
    {"product_version", [](Context& c, const toml::node& n, const std::string& k, FileVersionDraft& s) { return ReadVersion(c, n, k, s.product); }},
    {"read_fails", [](Context& c, const toml::node& n, const std::string& k, FileVersionDraft& s) { return c.Bool(n, k, s.faults.read_fails); }},
    {"fixed_part_bytes", [](Context& c, const toml::node& n, const std::string& k, FileVersionDraft& s) {
       return c.Number(n, k, 0, kFixedPartMax, s.faults.fixed_part_bytes);
     }},
};

bool ReadFileVersions(Context& context, const toml::node& node, const std::string& key, Services& draft) {
  const toml::array* list = node.as_array();
  if (list == nullptr) return context.Fail(node.source(), key, "expected an array of tables, [[file_versions]]");
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string entry_key = Index(key, i);
    const toml::node& entry = (*list)[i];
    FileVersionDraft file;
    if (!ReadFieldTable(context, entry, entry_key, kFileVersionFields, file)) return false;
    if (!file.path || file.path->empty()) return context.Fail(entry.source(), entry_key, "a file needs its 'path'");
    if (!file.file) return context.Fail(entry.source(), entry_key, "a file needs its 'file_version'");
    if (draft.FindVersion(*file.path) != nullptr) {
      return context.Fail(entry.source(), entry_key, "file '" + *file.path + "' has a version already");
    }
    if (!context.Spend(1, kMaxServices, entry.source(), entry_key, "services and their devices")) return false;
    FileVersion version = file.faults;
    std::tie(version.file_ms, version.file_ls) = *file.file;
    std::tie(version.product_ms, version.product_ls) = file.product ? *file.product : *file.file;
    draft.SetVersion(*file.path, version);
  }
  return true;
}

}  // namespace

extern constinit const SectionKind kServicesSection = SectionOf<ServicesSection>(
    ServicesSection::kName, true, "no services, no version resources, no driver devices");
extern constinit const SectionKind kServiceManagerSection =
    SectionOf<ServicesPart<ReadPart<Services, kManagerFields>>>("service_manager", false, "the service control manager opens and creates services");
extern constinit const SectionKind kFileVersionsSection =
    SectionOf<ServicesPart<ReadFileVersions>>("file_versions", true, "no files with version resources");

}  // namespace sim::description
