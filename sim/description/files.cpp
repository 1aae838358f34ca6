// The [files] section: the disk behind the current directory and its faults.
#include "sim/description/description.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sim::description {
namespace {

bool ReadByteCount(Context& context, const toml::node& node, const std::string& key,
                   std::optional<std::uint64_t>& out) {
  std::uint64_t count = 0;
  if (!context.Number(node, key, 0, kInt64Max, count)) return false;
  out = count;
  return true;
}

using FilesField = Field<FileSystem>;
constexpr FilesField kFilesFields[] = {
    {"free_bytes", [](Context& c, const toml::node& n, const std::string& k, FileSystem& s) { return ReadByteCount(c, n, k, s.free_bytes); }},
    {"disk_query_fails", [](Context& c, const toml::node& n, const std::string& k, FileSystem& s) { return c.Bool(n, k, s.disk_query_fails); }},
    {"write_protected", [](Context& c, const toml::node& n, const std::string& k, FileSystem& s) { return c.Bool(n, k, s.write_protected); }},
    {"create_fails", [](Context& c, const toml::node& n, const std::string& k, FileSystem& s) { return c.Bool(n, k, s.create_fails); }},
    {"create_fails_for", [](Context& c, const toml::node& n, const std::string& k, FileSystem& s) {
       return c.Strings(n, k, [&s](std::string name) { s.create_fails_for.insert(std::move(name)); });
     }},
    {"in_use_for", [](Context& c, const toml::node& n, const std::string& k, FileSystem& s) {
       return c.Strings(n, k, [&s](std::string name) { s.in_use_for.insert(std::move(name)); });
     }},
    {"write_limit", [](Context& c, const toml::node& n, const std::string& k, FileSystem& s) { return ReadByteCount(c, n, k, s.write_limit); }},
};

using FileSystemSection = PartSection<FileSystem, [](auto& m) -> auto& { return m.files; }, ReadPart<FileSystem, kFilesFields>>;

}  // namespace

extern constinit const SectionKind kFilesSection = SectionOf<FileSystemSection>(
    "files", false,
    "the real disk's free space, no faults, no write limit, no name refused or in use");

}  // namespace sim::description
