// The [smbios] section: the firmware's structure table, from a dump file or listed.
#include "sim/description/description.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/limits.h"
#include "sim/hardware/smbios.h"

namespace sim::description {
namespace {

// Read whole before the table is made: a file and a structure list exclude
// each other, and the version keys override what a file's entry point says.
struct SmbiosDraft {
  Smbios& smbios;
  std::optional<std::string> file;
  toml::source_region file_where;
  std::optional<std::vector<SmbiosStructure>> structures;
  std::optional<std::uint8_t> major, minor, dmi_revision;
};

struct StructureDraft {
  SmbiosStructure structure;
  bool has_type = false;
};

using StructureField = Field<StructureDraft>;
constexpr StructureField kStructureFields[] = {
    {"type", [](Context& c, const toml::node& n, const std::string& k, StructureDraft& s) {
       s.has_type = true;
       return c.Number(n, k, 0, 0xFF, s.structure.type);
     }},
    {"handle", [](Context& c, const toml::node& n, const std::string& k, StructureDraft& s) { return c.Number(n, k, 0, 0xFFFF, s.structure.handle); }},
    {"data", [](Context& c, const toml::node& n, const std::string& k, StructureDraft& s) {
       if (n.is_string()) return ReadHexText(c, n, k, s.structure.data);
       const toml::array* bytes = n.as_array();
       if (bytes == nullptr) return c.Fail(n.source(), k, "expected an array of bytes or a string of hexadecimal digits");
       s.structure.data.assign(bytes->size(), 0);
       for (std::size_t i = 0; i < bytes->size(); ++i) {
         if (!c.Number((*bytes)[i], Index(k, i), 0, 0xFF, s.structure.data[i])) return false;
       }
       return true;
     }},
    {"strings", [](Context& c, const toml::node& n, const std::string& k, StructureDraft& s) {
       const toml::array* texts = c.Array(n, k);
       if (texts == nullptr) return false;
       s.structure.strings.assign(texts->size(), {});
       for (std::size_t i = 0; i < texts->size(); ++i) {
         if (!c.String((*texts)[i], Index(k, i), s.structure.strings[i])) return false;
       }
       return true;
     }},
};

using SmbiosField = Field<SmbiosDraft>;
constexpr SmbiosField kSmbiosFields[] = {
    {"file", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) {
       s.file_where = n.source();
       return c.String(n, k, s.file.emplace());
     }},
    {"structure", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       if (list->size() > kMaxSmbiosStructures) {
         return c.Fail(n.source(), k, "more than " + std::to_string(kMaxSmbiosStructures) + " structures");
       }
       auto& structures = s.structures.emplace();
       for (std::size_t i = 0; i < list->size(); ++i) {
         const std::string key = Index(k, i);
         StructureDraft draft;
         draft.structure.handle = static_cast<std::uint16_t>(i);
         if (!ReadFieldTable(c, (*list)[i], key, kStructureFields, draft)) return false;
         if (!draft.has_type) return c.Fail((*list)[i].source(), key, "a structure needs its 'type'");
         if (std::string problem = draft.structure.Problem(); !problem.empty()) {
           return c.Fail((*list)[i].source(), key, problem);
         }
         structures.push_back(std::move(draft.structure));
       }
       return true;
     }},
    {"major", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) { return c.Number(n, k, 0, 0xFF, s.major.emplace()); }},
    {"minor", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) { return c.Number(n, k, 0, 0xFF, s.minor.emplace()); }},
    {"dmi_revision", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) { return c.Number(n, k, 0, 0xFF, s.dmi_revision.emplace()); }},
    {"kernel32_missing", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) { return c.Bool(n, k, s.smbios.kernel32_missing); }},
    {"function_missing", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) { return c.Bool(n, k, s.smbios.function_missing); }},
    {"read_error", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) { return c.Dword(n, k, s.smbios.read_error); }},
    {"size_query_short_by", [](Context& c, const toml::node& n, const std::string& k, SmbiosDraft& s) { return c.Dword(n, k, s.smbios.size_query_short_by); }},
};

bool ReadSmbios(Context& context, const toml::node& node, const std::string& path, Smbios& out) {
  SmbiosDraft smbios{out, {}, {}, {}, {}, {}, {}};
  if (!ReadFieldTable(context, node, path, kSmbiosFields, smbios)) return false;
  if (smbios.file && smbios.structures) {
    return context.Fail(node.source(), path, "give either 'file' or 'structure', not both");
  }
  if (smbios.file) {
    const std::string key = Join(path, "file");
    std::filesystem::path file;
    if (!context.FilePath(smbios.file_where, key, *smbios.file, file)) return false;
    const std::string problem = out.LoadDump(file);
    if (!problem.empty()) return context.Fail(smbios.file_where, key, problem);
  }
  if (smbios.structures) {
    SmbiosBuilder builder;
    for (auto& structure : *smbios.structures) builder.Add(std::move(structure));
    out.table = builder.Build();
  }
  if (smbios.major) out.major = *smbios.major;
  if (smbios.minor) out.minor = *smbios.minor;
  if (smbios.dmi_revision) out.dmi_revision = *smbios.dmi_revision;
  return true;
}

using SmbiosSection = PartSection<Smbios, [](auto& m) -> auto& { return m.smbios(); }, ReadSmbios>;

}  // namespace

extern constinit const SectionKind kSmbiosSection = SectionOf<SmbiosSection>("smbios", false, "a table holding only the end-of-table structure, version 3.2");

}  // namespace sim::description
