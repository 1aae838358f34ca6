// Reading a machine description (TOML) into the machine's sections.
//
// Every section is read into a draft first and the draft replaces the
// machine's sections only when the whole description is sound, so a bad
// description leaves the machine as it was. Unknown sections and keys are
// errors: in a hand-written description they are nearly always typos.
#include "sim/machine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "os/registry.h"
#include "os/tactor.h"
#include "sim/description_text.h"
#include "sim/input_file.h"
#include "sim/limits.h"

namespace sim {
namespace {

constexpr std::int64_t kDwordMax = 0xFFFFFFFF;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// The library's text buffers hold this much, terminator included.
constexpr std::size_t kTactorTextMax = os::kTactorTextSize - 1;

// The sections a description fills, read apart from the machine.
struct Draft {
  Console console;
  FileSystem files;
  Registry registry;
  OsIdentity os;
  TactorLibrary tactor;
  Smbios smbios;
  Engine engine;
  Pci pci;
  KpaLibrary kpa;
};

bool IsBareKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A control character as a TOML escape.
std::string Escape(char c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: {
      char text[8];
      std::snprintf(text, sizeof(text), "\\u%04X", static_cast<unsigned char>(c));
      return text;
    }
  }
}

// Errors are one line of visible text, whatever the names in them hold.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) out += IsControl(c) ? Escape(c) : std::string(1, c);
  return out;
}

// Appends a key to a dotted key path, quoted as TOML would need it.
std::string Join(std::string_view parent, std::string_view key) {
  std::string path(parent);
  if (!path.empty()) path += '.';
  if (IsBareKey(key)) {
    path += key;
  } else if (key.find('\'') == std::string_view::npos && std::none_of(key.begin(), key.end(), IsControl)) {
    path += '\'';
    path += key;
    path += '\'';
  } else {
    path += '"';
    for (char c : key) {
      if (c == '"' || c == '\\') path += '\\';
      path += IsControl(c) ? Escape(c) : std::string(1, c);
    }
    path += '"';
  }
  return path;
}

std::string Index(std::string_view parent, std::size_t index) {
  return std::string(parent) + "[" + std::to_string(index) + "]";
}

// The first problem found, as the one line that LoadDescription returns.
class Context {
 public:
  explicit Context(std::string_view source) : source_(source) {}

  bool Fail(const toml::source_region& where, std::string_view key, std::string_view message) {
    if (error_.empty()) {
      error_ = Printable(std::string(source_) + ":" + std::to_string(where.begin.line) + ": key '" +
                         std::string(key) + "': " + std::string(message));
    }
    return false;
  }

  bool Integer(const toml::node& node, std::string_view key, std::int64_t low, std::int64_t high,
               std::int64_t& out) {
    const auto* value = node.as_integer();
    if (value == nullptr) return Fail(node.source(), key, "expected an integer");
    const std::int64_t number = value->get();
    if (number < low || number > high) {
      return Fail(node.source(), key,
                  std::to_string(number) + " is out of range " + std::to_string(low) + ".." + std::to_string(high));
    }
    out = number;
    return true;
  }

  template <class T>
  bool Number(const toml::node& node, std::string_view key, std::int64_t low, std::int64_t high, T& out) {
    std::int64_t number = 0;
    if (!Integer(node, key, low, high, number)) return false;
    out = static_cast<T>(number);
    return true;
  }

  bool Dword(const toml::node& node, std::string_view key, std::uint32_t& out) {
    return Number(node, key, 0, kDwordMax, out);
  }

  bool Bool(const toml::node& node, std::string_view key, bool& out) {
    const auto* value = node.as_boolean();
    if (value == nullptr) return Fail(node.source(), key, "expected true or false");
    out = value->get();
    return true;
  }

  bool String(const toml::node& node, std::string_view key, std::string& out,
              std::size_t max_length = std::string::npos) {
    const auto* value = node.as_string();
    if (value == nullptr) return Fail(node.source(), key, "expected a string");
    if (value->get().size() > max_length) {
      return Fail(node.source(), key, "text of " + std::to_string(value->get().size()) + " bytes is longer than " +
                                          std::to_string(max_length));
    }
    out = value->get();
    return true;
  }

  const toml::table* Table(const toml::node& node, std::string_view key) {
    const auto* table = node.as_table();
    if (table == nullptr) Fail(node.source(), key, "expected a table");
    return table;
  }

  const toml::array* Array(const toml::node& node, std::string_view key) {
    const auto* array = node.as_array();
    if (array == nullptr) Fail(node.source(), key, "expected an array");
    return array;
  }

  // Counts what a description builds against its bound; false past it.
  bool Spend(std::size_t& spent, std::size_t amount, std::size_t bound, const toml::source_region& where,
             std::string_view key, std::string_view what) {
    if (amount > bound - spent) {
      return Fail(where, key, "more than " + std::to_string(bound) + " " + std::string(what) + " in the description");
    }
    spent += amount;
    return true;
  }

  // A file the description names; a relative name is taken from the
  // description's own folder.
  bool FilePath(const toml::source_region& where, std::string_view key, const std::string& name,
                std::filesystem::path& path) {
    if (name.empty()) return Fail(where, key, "names no file");
    path = name;
    if (path.is_relative()) path = std::filesystem::path(source_).parent_path() / path;
    return true;
  }

  // Reads such a file whole, within the bound of all the description's files.
  bool ReadFile(const toml::source_region& where, std::string_view key, const std::filesystem::path& path,
                std::size_t max_bytes, std::string& text) {
    if (std::string problem = ReadInputFile(path, max_bytes, text); !problem.empty()) {
      return Fail(where, key, path.string() + ": " + problem);
    }
    return Spend(file_bytes_, text.size(), kMaxInputFileBytes, where, key, "bytes of files");
  }

  std::string TakeError() { return std::move(error_); }

  // What the description has built so far, against the bounds.
  std::size_t registry_entries = 0;
  std::size_t engine_answers = 0;
  std::size_t engine_answer_bytes = 0;

 private:
  std::string_view source_;
  std::string error_;
  std::size_t file_bytes_ = 0;
};

// Where to point at a key: the key itself, else the node it names (implicit
// tables have no place of their own).
const toml::source_region& Where(const toml::key& key, const toml::node& node) {
  return key.source().begin.line != 0 ? key.source() : node.source();
}

// One key of a section: its name and how its value is read into the section.
template <class Section>
struct Field {
  std::string_view name;
  bool (*read)(Context&, const toml::node&, const std::string& key, Section&);
};

template <class Section, std::size_t N>
bool ReadFields(Context& context, const toml::table& table, std::string_view path, const Field<Section> (&fields)[N],
                Section& section) {
  for (const auto& [key, node] : table) {
    const std::string name = Join(path, key.str());
    const auto field = std::find_if(std::begin(fields), std::end(fields),
                                    [&key](const Field<Section>& f) { return f.name == key.str(); });
    if (field == std::end(fields)) return context.Fail(Where(key, node), name, "unknown key");
    if (!field->read(context, node, name, section)) return false;
  }
  return true;
}

template <class Section, std::size_t N>
bool ReadFieldTable(Context& context, const toml::node& node, std::string_view path,
                    const Field<Section> (&fields)[N], Section& section) {
  const toml::table* table = context.Table(node, path);
  return table != nullptr && ReadFields(context, *table, path, fields, section);
}

// ---- [os] ------------------------------------------------------------------------
using OsField = Field<OsIdentity>;
constexpr OsField kOsFields[] = {
    {"major", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.major); }},
    {"minor", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.minor); }},
    {"build", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.build); }},
    {"platform_id", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.platform_id); }},
    {"service_pack", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.String(n, k, s.service_pack); }},
    {"version_query_fails", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.version_query_fails); }},
    {"architecture", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Number(n, k, 0, 0xFFFF, s.architecture); }},
    {"administrator", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.administrator); }},
    {"wow64_functions", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.wow64_functions); }},
    {"is_wow64_fails", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.is_wow64_fails); }},
    {"redirection_disable_fails", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.redirection_disable_fails); }},
};

// ---- [console] -----------------------------------------------------------------------
constexpr std::int64_t kInt16Max = std::numeric_limits<std::int16_t>::max();

using ConsoleField = Field<Console>;
constexpr ConsoleField kConsoleFields[] = {
    {"is_console", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Bool(n, k, s.is_character_device); }},
    {"rows", [](Context& c, const toml::node& n, const std::string& k, Console& s) {
       std::int16_t rows = 0;
       if (!c.Number(n, k, 1, kInt16Max, rows)) return false;
       s.window_top = 0;
       s.window_bottom = static_cast<std::int16_t>(rows - 1);
       // A console window never reaches past its buffer.
       s.buffer_height = std::max(s.buffer_height, rows);
       return true;
     }},
    {"columns", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Number(n, k, 1, kInt16Max, s.buffer_width); }},
    {"screen_info_fails", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Bool(n, k, s.screen_info_fails); }},
    {"write_fails", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Bool(n, k, s.write_fails); }},
    {"ctrl_handler_fails", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Bool(n, k, s.ctrl_handler_fails); }},
    {"keys", [](Context& c, const toml::node& n, const std::string& k, Console& s) {
       std::string keys;
       if (!c.String(n, k, keys, kMaxConsoleKeys)) return false;
       s.keys.clear();
       for (char key : keys) s.keys.push_back(static_cast<unsigned char>(key));
       return true;
     }},
    {"input", [](Context& c, const toml::node& n, const std::string& k, Console& s) {
       s.input_pos = 0;
       return c.String(n, k, s.input);
     }},
};

// ---- [files] ---------------------------------------------------------------------------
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
       const toml::array* names = c.Array(n, k);
       if (names == nullptr) return false;
       for (std::size_t i = 0; i < names->size(); ++i) {
         std::string name;
         if (!c.String((*names)[i], Index(k, i), name)) return false;
         s.create_fails_for.insert(std::move(name));
       }
       return true;
     }},
    {"write_limit", [](Context& c, const toml::node& n, const std::string& k, FileSystem& s) { return ReadByteCount(c, n, k, s.write_limit); }},
};

// ---- [registry] ------------------------------------------------------------------------
// Why a key path cannot be used, or empty when it can.
std::string_view KeyPathProblem(std::string_view path) {
  const std::size_t slash = path.find('\\');
  std::string root(path.substr(0, slash));
  std::transform(root.begin(), root.end(), root.begin(), [](unsigned char c) { return std::tolower(c); });
  if (slash == std::string_view::npos || (root != "hklm" && root != "hkey_local_machine")) {
    return "expected a key path beginning HKLM\\ or HKEY_LOCAL_MACHINE\\";
  }
  std::string_view rest = path.substr(slash + 1);
  while (true) {
    const std::size_t next = rest.find('\\');
    if (rest.substr(0, next).empty()) return "the key path has an empty part";
    if (next == std::string_view::npos) return {};
    rest.remove_prefix(next + 1);
  }
}

struct RegistryTarget {
  Registry& registry;
  std::string_view path;
  std::string_view name;
};

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

bool ReadDwordValue(Context& context, const toml::node& node, const std::string& key, RegistryTarget& target) {
  std::uint32_t value = 0;
  if (!context.Dword(node, key, value)) return false;
  target.registry.SetDword(target.path, target.name, value);
  return true;
}

bool ReadStringValue(Context& context, const toml::node& node, const std::string& key, RegistryTarget& target) {
  std::string value;
  if (!context.String(node, key, value)) return false;
  target.registry.SetString(target.path, target.name, value);
  return true;
}

// The explicitly typed forms of a registry value, e.g. { qword = 5 }.
using TypedField = Field<RegistryTarget>;
constexpr TypedField kTypedValues[] = {
    {"dword", ReadDwordValue},
    {"qword", [](Context& c, const toml::node& n, const std::string& k, RegistryTarget& t) {
       std::uint64_t value = 0;
       if (!c.Number(n, k, 0, kInt64Max, value)) return false;
       std::vector<std::uint8_t> data(8);
       for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(value >> (8 * i));
       t.registry.SetBinary(t.path, t.name, os::REG_QWORD, std::move(data));
       return true;
     }},
    {"sz", ReadStringValue},
    {"expand_sz", [](Context& c, const toml::node& n, const std::string& k, RegistryTarget& t) {
       std::string value;
       if (!c.String(n, k, value)) return false;
       std::vector<std::uint8_t> data = Bytes(value);
       data.push_back(0);
       t.registry.SetBinary(t.path, t.name, os::REG_EXPAND_SZ, std::move(data));
       return true;
     }},
    {"multi_sz", [](Context& c, const toml::node& n, const std::string& k, RegistryTarget& t) {
       const toml::array* texts = c.Array(n, k);
       if (texts == nullptr) return false;
       std::vector<std::uint8_t> data;
       for (std::size_t i = 0; i < texts->size(); ++i) {
         const std::string key = Index(k, i);
         std::string text;
         if (!c.String((*texts)[i], key, text)) return false;
         // An empty text would end the list early.
         if (text.empty() || text.find('\0') != std::string::npos) {
           return c.Fail((*texts)[i].source(), key, "a multi_sz text must be neither empty nor hold a NUL");
         }
         data.insert(data.end(), text.begin(), text.end());
         data.push_back(0);
       }
       data.push_back(0);
       t.registry.SetBinary(t.path, t.name, os::REG_MULTI_SZ, std::move(data));
       return true;
     }},
    {"binary", [](Context& c, const toml::node& n, const std::string& k, RegistryTarget& t) {
       const toml::array* bytes = c.Array(n, k);
       if (bytes == nullptr) return false;
       std::vector<std::uint8_t> data(bytes->size());
       for (std::size_t i = 0; i < bytes->size(); ++i) {
         if (!c.Number((*bytes)[i], Index(k, i), 0, 0xFF, data[i])) return false;
       }
       t.registry.SetBinary(t.path, t.name, os::REG_BINARY, std::move(data));
       return true;
     }},
};

constexpr std::string_view kValueForms =
    "expected an integer, a string or one of { dword | qword | sz | expand_sz | multi_sz | binary = ... }";

bool ReadRegistryValue(Context& context, const toml::node& node, const std::string& key, RegistryTarget target) {
  if (node.is_integer()) return ReadDwordValue(context, node, key, target);
  if (node.is_string()) return ReadStringValue(context, node, key, target);
  const toml::table* typed = node.as_table();
  if (typed == nullptr || typed->size() != 1) return context.Fail(node.source(), key, kValueForms);
  return ReadFields(context, *typed, key, kTypedValues, target);
}

bool ReadRegistry(Context& context, const toml::node& node, const std::string& path, Draft& draft) {
  const toml::table* keys = context.Table(node, path);
  if (keys == nullptr) return false;
  for (const auto& [key_path, key_node] : *keys) {
    const std::string key_name = Join(path, key_path.str());
    const std::string_view problem = KeyPathProblem(key_path.str());
    if (!problem.empty()) return context.Fail(Where(key_path, key_node), key_name, problem);
    const toml::table* values = context.Table(key_node, key_name);
    if (values == nullptr) return false;
    if (!context.Spend(context.registry_entries, 1 + values->size(), kMaxRegistryEntries, Where(key_path, key_node),
                       key_name, "registry keys and values")) {
      return false;
    }
    draft.registry.Key(key_path.str());
    for (const auto& [value_name, value_node] : *values) {
      const RegistryTarget target{draft.registry, key_path.str(), value_name.str()};
      if (!ReadRegistryValue(context, value_node, Join(key_name, value_name.str()), target)) return false;
    }
  }
  return true;
}

// ---- [tactor] --------------------------------------------------------------------------
using TactorEntryField = Field<TactorEntryModel>;
constexpr TactorEntryField kTactorEntryFields[] = {
    {"status", [](Context& c, const toml::node& n, const std::string& k, TactorEntryModel& s) { return c.Dword(n, k, s.status); }},
    {"text", [](Context& c, const toml::node& n, const std::string& k, TactorEntryModel& s) { return c.String(n, k, s.text, kTactorTextMax); }},
};

using TactorCommandField = Field<TactorCommandModel>;
constexpr TactorCommandField kTactorCommandFields[] = {
    {"parse_status", [](Context& c, const toml::node& n, const std::string& k, TactorCommandModel& s) {
       return c.Number(n, k, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), s.parse_status);
     }},
    {"entries", [](Context& c, const toml::node& n, const std::string& k, TactorCommandModel& s) {
       const toml::array* entries = c.Array(n, k);
       if (entries == nullptr) return false;
       s.entries.clear();
       for (std::size_t i = 0; i < entries->size(); ++i) {
         if (!ReadFieldTable(c, (*entries)[i], Index(k, i), kTactorEntryFields, s.entries.emplace_back())) return false;
       }
       return true;
     }},
};

using TactorField = Field<TactorLibrary>;
constexpr TactorField kTactorFields[] = {
    {"present", [](Context& c, const toml::node& n, const std::string& k, TactorLibrary& s) { return c.Bool(n, k, s.present); }},
    {"help", [](Context& c, const toml::node& n, const std::string& k, TactorLibrary& s) { return c.String(n, k, s.help, kTactorTextMax); }},
    {"commands", [](Context& c, const toml::node& n, const std::string& k, TactorLibrary& s) {
       const toml::table* commands = c.Table(n, k);
       if (commands == nullptr) return false;
       for (const auto& [text, command] : *commands) {
         TactorCommandModel model;
         if (!ReadFieldTable(c, command, Join(k, text.str()), kTactorCommandFields, model)) return false;
         s.commands[std::string(text.str())] = std::move(model);
       }
       return true;
     }},
    {"features", [](Context& c, const toml::node& n, const std::string& k, TactorLibrary& s) {
       const toml::table* features = c.Table(n, k);
       if (features == nullptr) return false;
       for (const auto& [name, text] : *features) {
         if (!c.String(text, Join(k, name.str()), s.features[std::string(name.str())], kTactorTextMax)) return false;
       }
       return true;
     }},
};

// ---- [smbios] --------------------------------------------------------------------------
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

bool ReadHexBytes(Context& context, const toml::node& node, const std::string& key, std::vector<std::uint8_t>& out) {
  const std::string& text = node.as_string()->get();
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      // The whole character, not the first byte of its UTF-8 form.
      std::size_t end = i + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      return context.Fail(node.source(), key, "expected hexadecimal digits, found '" + text.substr(i, end - i) + "'");
    }
    digits += c;
  }
  if (digits.size() % 2 != 0) return context.Fail(node.source(), key, "an odd number of hexadecimal digits");
  out.clear();
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

using StructureField = Field<StructureDraft>;
constexpr StructureField kStructureFields[] = {
    {"type", [](Context& c, const toml::node& n, const std::string& k, StructureDraft& s) {
       s.has_type = true;
       return c.Number(n, k, 0, 0xFF, s.structure.type);
     }},
    {"handle", [](Context& c, const toml::node& n, const std::string& k, StructureDraft& s) { return c.Number(n, k, 0, 0xFFFF, s.structure.handle); }},
    {"data", [](Context& c, const toml::node& n, const std::string& k, StructureDraft& s) {
       if (n.is_string()) return ReadHexBytes(c, n, k, s.structure.data);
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

bool ReadSmbios(Context& context, const toml::node& node, const std::string& path, Draft& draft) {
  SmbiosDraft smbios{draft.smbios, {}, {}, {}, {}, {}, {}};
  if (!ReadFieldTable(context, node, path, kSmbiosFields, smbios)) return false;
  if (smbios.file && smbios.structures) {
    return context.Fail(node.source(), path, "give either 'file' or 'structure', not both");
  }
  if (smbios.file) {
    const std::string key = Join(path, "file");
    std::filesystem::path file;
    if (!context.FilePath(smbios.file_where, key, *smbios.file, file)) return false;
    const std::string problem = draft.smbios.LoadDump(file);
    if (!problem.empty()) return context.Fail(smbios.file_where, key, problem);
  }
  if (smbios.structures) {
    SmbiosBuilder builder;
    for (auto& structure : *smbios.structures) builder.Add(std::move(structure));
    draft.smbios.table = builder.Build();
  }
  if (smbios.major) draft.smbios.major = *smbios.major;
  if (smbios.minor) draft.smbios.minor = *smbios.minor;
  if (smbios.dmi_revision) draft.smbios.dmi_revision = *smbios.dmi_revision;
  return true;
}

// ---- [engine] ----------------------------------------------------------------------------
bool ReadHexText(Context& context, const toml::node& node, const std::string& key, std::vector<std::uint8_t>& out) {
  if (!node.is_string()) return context.Fail(node.source(), key, "expected a string of hexadecimal digits");
  return ReadHexBytes(context, node, key, out);
}

// Rules and scripted answers, and their bytes, are bounded over all clients.
bool SpendAnswer(Context& context, const toml::source_region& where, const std::string& key, std::size_t bytes) {
  return context.Spend(context.engine_answers, 1, kMaxEngineAnswers, where, key, "engine answers") &&
         context.Spend(context.engine_answer_bytes, bytes, kMaxEngineAnswerBytes, where, key, "bytes of engine answers");
}

// One typed field of a reply: { offset = 28, u16 = 16 }.
struct ReplyFieldDraft {
  std::optional<std::size_t> offset;
  int values = 0;  // how many value keys were given
  std::function<void(Reply&, std::size_t)> apply;
};

template <std::size_t Width>
bool ReadReplyNumber(Context& context, const toml::node& node, const std::string& key, ReplyFieldDraft& field) {
  constexpr std::int64_t kHigh = Width == 8 ? kInt64Max : (std::int64_t{1} << (8 * Width)) - 1;
  std::uint64_t value = 0;
  if (!context.Number(node, key, 0, kHigh, value)) return false;
  ++field.values;
  field.apply = [value](Reply& reply, std::size_t offset) {
    if constexpr (Width == 1) reply.U8(offset, static_cast<std::uint8_t>(value));
    if constexpr (Width == 2) reply.U16(offset, static_cast<std::uint16_t>(value));
    if constexpr (Width == 4) reply.U32(offset, static_cast<std::uint32_t>(value));
    if constexpr (Width == 8) reply.U64(offset, value);
  };
  return true;
}

// Replies and offsets stay within what a client could carry.
constexpr std::int64_t kReplyMax = 1 << 20;

using ReplyFieldField = Field<ReplyFieldDraft>;
constexpr ReplyFieldField kReplyFieldFields[] = {
    {"offset", [](Context& c, const toml::node& n, const std::string& k, ReplyFieldDraft& s) { return c.Number(n, k, 0, kReplyMax, s.offset.emplace()); }},
    {"u8", ReadReplyNumber<1>},
    {"u16", ReadReplyNumber<2>},
    {"u32", ReadReplyNumber<4>},
    {"u64", ReadReplyNumber<8>},
    {"text", [](Context& c, const toml::node& n, const std::string& k, ReplyFieldDraft& s) {
       std::string text;
       if (!c.String(n, k, text)) return false;
       ++s.values;
       s.apply = [text](Reply& reply, std::size_t offset) { reply.Text(offset, text); };
       return true;
     }},
    {"hex", [](Context& c, const toml::node& n, const std::string& k, ReplyFieldDraft& s) {
       std::vector<std::uint8_t> bytes;
       if (!ReadHexText(c, n, k, bytes)) return false;
       ++s.values;
       s.apply = [bytes](Reply& reply, std::size_t offset) { reply.Raw(offset, bytes); };
       return true;
     }},
};

struct RuleDraft {
  std::vector<std::uint8_t> prefix;
  std::vector<std::uint8_t> reply;
  std::vector<ReplyFieldDraft> fields;
  std::optional<std::size_t> length;
};

using RuleField = Field<RuleDraft>;
constexpr RuleField kRuleFields[] = {
    {"request", [](Context& c, const toml::node& n, const std::string& k, RuleDraft& s) { return ReadHexText(c, n, k, s.prefix); }},
    {"reply", [](Context& c, const toml::node& n, const std::string& k, RuleDraft& s) { return ReadHexText(c, n, k, s.reply); }},
    {"length", [](Context& c, const toml::node& n, const std::string& k, RuleDraft& s) { return c.Number(n, k, 0, kReplyMax, s.length.emplace()); }},
    {"fields", [](Context& c, const toml::node& n, const std::string& k, RuleDraft& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       for (std::size_t i = 0; i < list->size(); ++i) {
         const std::string key = Index(k, i);
         ReplyFieldDraft field;
         if (!ReadFieldTable(c, (*list)[i], key, kReplyFieldFields, field)) return false;
         if (!field.offset || field.values != 1) {
           return c.Fail((*list)[i].source(), key, "a field needs its 'offset' and one of u8, u16, u32, u64, text or hex");
         }
         s.fields.push_back(std::move(field));
       }
       return true;
     }},
};

struct ClientDraft {
  EngineClient client;
  bool has_guid = false;
};

using ClientField = Field<ClientDraft>;
constexpr ClientField kClientFields[] = {
    {"guid", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) {
       std::string text;
       if (!c.String(n, k, text)) return false;
       const std::optional<os::Guid> guid = ParseGuid(text);
       if (!guid) return c.Fail(n.source(), k, "expected a GUID, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
       s.client.guid = *guid;
       s.has_guid = true;
       return true;
     }},
    {"max_message_length", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) { return c.Dword(n, k, s.client.max_message_length); }},
    {"protocol_version", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) { return c.Number(n, k, 0, 0xFF, s.client.protocol_version); }},
    {"rule", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       for (std::size_t i = 0; i < list->size(); ++i) {
         RuleDraft rule;
         if (!ReadFieldTable(c, (*list)[i], Index(k, i), kRuleFields, rule)) return false;
         Reply reply;
         reply.Raw(0, rule.reply);
         for (const ReplyFieldDraft& field : rule.fields) field.apply(reply, *field.offset);
         if (rule.length) reply.Size(*rule.length);
         if (!SpendAnswer(c, (*list)[i].source(), Index(k, i), reply.bytes().size())) return false;
         s.client.On(std::move(rule.prefix), reply.bytes());
       }
       return true;
     }},
};

constexpr struct {
  std::string_view name;
  IoFault fault;
} kIoFaults[] = {
    {"none", IoFault::kNone},
    {"fails_at_once", IoFault::kFailsAtOnce},
    {"completes_in_error", IoFault::kCompletesInError},
    {"nothing", IoFault::kNothing},
    {"short", IoFault::kShort},
    {"stalls", IoFault::kStalls},
};

bool ReadIoFault(Context& context, const toml::node& node, const std::string& key, IoFault& out) {
  std::string name;
  if (!context.String(node, key, name)) return false;
  for (const auto& row : kIoFaults) {
    if (row.name == name) {
      out = row.fault;
      return true;
    }
  }
  return context.Fail(node.source(), key,
                      "expected one of none, fails_at_once, completes_in_error, nothing, short, stalls");
}

// "fail", or the answer's bytes in hexadecimal ("" for none).
bool ReadScript(Context& context, const toml::node& node, const std::string& key, std::deque<ScriptedAnswer>& out) {
  const toml::array* list = context.Array(node, key);
  if (list == nullptr) return false;
  out.clear();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::node& entry = (*list)[i];
    ScriptedAnswer answer;
    if (const auto* text = entry.as_string(); text != nullptr && text->get() == "fail") {
      answer.fails = true;
    } else if (!ReadHexText(context, entry, Index(key, i), answer.bytes)) {
      return false;
    }
    if (!SpendAnswer(context, entry.source(), Index(key, i), answer.bytes.size())) return false;
    out.push_back(std::move(answer));
  }
  return true;
}

using EngineInterfaceField = Field<EngineInterface>;
constexpr EngineInterfaceField kEngineInterfaceFields[] = {
    {"path", [](Context& c, const toml::node& n, const std::string& k, EngineInterface& s) { return c.String(n, k, s.path); }},
    {"detail_fails", [](Context& c, const toml::node& n, const std::string& k, EngineInterface& s) { return c.Bool(n, k, s.detail_fails); }},
};

using EngineField = Field<Engine>;
constexpr EngineField kEngineFields[] = {
    {"present", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Bool(n, k, s.present); }},
    {"interfaces", [](Context& c, const toml::node& n, const std::string& k, Engine& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       s.interfaces.clear();
       for (std::size_t i = 0; i < list->size(); ++i) {
         EngineInterface entry{kEngineInterfacePath, false};
         if (!ReadFieldTable(c, (*list)[i], Index(k, i), kEngineInterfaceFields, entry)) return false;
         s.interfaces.push_back(std::move(entry));
       }
       return true;
     }},
    {"open_fails", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Bool(n, k, s.open_fails); }},
    {"version", [](Context& c, const toml::node& n, const std::string& k, Engine& s) {
       const toml::array* parts = c.Array(n, k);
       if (parts == nullptr) return false;
       if (parts->size() != 4) return c.Fail(n.source(), k, "expected [major, minor, hotfix, build]");
       for (std::size_t i = 0; i < 4; ++i) {
         if (!c.Number((*parts)[i], Index(k, i), 0, 0xFFFF, s.version[i])) return false;
       }
       return true;
     }},
    {"version_length", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Number(n, k, 0, 8, s.version_length); }},
    {"version_fails", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Number(n, k, 0, 1000, s.version_fails); }},
    {"connect_fails", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Number(n, k, 0, 1000, s.connect_fails); }},
    {"version_script", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadScript(c, n, k, s.version_script); }},
    {"connect_script", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadScript(c, n, k, s.connect_script); }},
    {"pend", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Bool(n, k, s.pend); }},
    {"latency_us", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Dword(n, k, s.latency_us); }},
    {"control_fault", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadIoFault(c, n, k, s.control_fault); }},
    {"write_fault", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadIoFault(c, n, k, s.write_fault); }},
    {"read_fault", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadIoFault(c, n, k, s.read_fault); }},
    {"control_count_overstated_by", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Dword(n, k, s.control_count_overstated_by); }},
    {"read_count_overstated_by", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Dword(n, k, s.read_count_overstated_by); }},
    {"client", [](Context& c, const toml::node& n, const std::string& k, Engine& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       for (std::size_t i = 0; i < list->size(); ++i) {
         const std::string key = Index(k, i);
         ClientDraft client;
         if (!ReadFieldTable(c, (*list)[i], key, kClientFields, client)) return false;
         if (!client.has_guid) return c.Fail((*list)[i].source(), key, "a client needs its 'guid'");
         // A client named again is described anew.
         if (EngineClient* known = s.FindClient(client.client.guid)) {
           *known = std::move(client.client);
         } else {
           s.clients.push_back(std::move(client.client));
         }
       }
       return true;
     }},
};

// ---- [[pci]] -----------------------------------------------------------------------------
// One function with its IDs and registers, or a configuration dump file.
struct PciDraft {
  std::optional<std::uint32_t> bus, device, function;
  std::uint16_t vendor_id = 0x7A1C;
  std::uint16_t device_id = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dwords;
  std::optional<std::string> lspci;
  toml::source_region where;
};

bool ReadDwordPairs(Context& context, const toml::node& node, const std::string& key, PciDraft& draft) {
  const toml::array* pairs = context.Array(node, key);
  if (pairs == nullptr) return false;
  for (std::size_t i = 0; i < pairs->size(); ++i) {
    const std::string item = Index(key, i);
    const toml::array* pair = context.Array((*pairs)[i], item);
    if (pair == nullptr) return false;
    if (pair->size() != 2) return context.Fail((*pairs)[i].source(), item, "expected [offset, value]");
    std::uint32_t offset = 0, value = 0;
    if (!context.Number((*pair)[0], item, 0, 0xFFC, offset) || !context.Dword((*pair)[1], item, value)) return false;
    if (offset % 4 != 0) return context.Fail((*pair)[0].source(), item, "offset is not a multiple of 4");
    draft.dwords.emplace_back(offset, value);
  }
  return true;
}

using PciField = Field<PciDraft>;
constexpr PciField kPciFields[] = {
    {"bus", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 255, s.bus.emplace()); }},
    {"device", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 31, s.device.emplace()); }},
    {"function", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 7, s.function.emplace()); }},
    {"vendor_id", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 0xFFFF, s.vendor_id); }},
    {"device_id", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 0xFFFF, s.device_id); }},
    {"dwords", ReadDwordPairs},
    {"lspci", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.String(n, k, s.lspci.emplace()); }},
};

// Where each function of the description was described, so that a second
// description of one names both places.
using PciPlaces = std::map<std::uint32_t, std::string>;

bool ClaimFunction(Context& context, PciPlaces& places, std::uint32_t function, const toml::source_region& where,
                   const std::string& key, const std::string& prefix, std::string place) {
  const auto [known, added] = places.emplace(function, std::move(place));
  if (added) return true;
  return context.Fail(where, key, prefix + "function " + Pci::Name(function) + " is already described by " +
                                      known->second);
}

bool CheckPciCount(Context& context, const Pci& pci, const toml::source_region& where, const std::string& key) {
  if (pci.functions.size() <= kMaxPciFunctions) return true;
  return context.Fail(where, key, "more than " + std::to_string(kMaxPciFunctions) + " PCI functions");
}

bool ReadLspciFile(Context& context, const PciDraft& entry, const std::string& key, PciPlaces& places, Pci& pci) {
  std::filesystem::path file;
  std::string text;
  if (!context.FilePath(entry.where, key, *entry.lspci, file) ||
      !context.ReadFile(entry.where, key, file, kMaxLspciBytes, text)) {
    return false;
  }
  Pci loaded;
  if (const std::string problem = loaded.LoadLspci(text); !problem.empty()) {
    return context.Fail(entry.where, key, file.string() + ": " + problem);
  }
  for (auto& [function, config] : loaded.functions) {
    if (!ClaimFunction(context, places, function, entry.where, key, file.string() + ": ",
                       key + " (" + file.string() + ")")) {
      return false;
    }
    pci.functions[function] = config;
  }
  return CheckPciCount(context, pci, entry.where, key);
}

bool ReadPci(Context& context, const toml::node& node, const std::string& path, Draft& draft) {
  const toml::array* list = context.Array(node, path);
  if (list == nullptr) return false;
  PciPlaces places;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string key = Index(path, i);
    PciDraft entry;
    entry.where = (*list)[i].source();
    if (!ReadFieldTable(context, (*list)[i], key, kPciFields, entry)) return false;
    if (entry.lspci) {
      if (!ReadLspciFile(context, entry, Join(key, "lspci"), places, draft.pci)) return false;
      continue;
    }
    if (!entry.bus || !entry.device || !entry.function) {
      return context.Fail(entry.where, key, "give bus, device and function (or lspci)");
    }
    const std::uint32_t function_key = Pci::Key(*entry.bus, *entry.device, *entry.function);
    if (!ClaimFunction(context, places, function_key, entry.where, key, "",
                       key + " at line " + std::to_string(entry.where.begin.line))) {
      return false;
    }
    draft.pci.functions.erase(function_key);  // the entry gives the whole space, the rest zero
    PciFunction& function = draft.pci.Add(*entry.bus, *entry.device, *entry.function, entry.vendor_id, entry.device_id);
    for (const auto& [offset, value] : entry.dwords) function.SetDword(offset, value);
    if (!CheckPciCount(context, draft.pci, entry.where, key)) return false;
  }
  return true;
}

// ---- [kpa] --------------------------------------------------------------------------------
using KpaField = Field<KpaLibrary>;
constexpr KpaField kKpaFields[] = {
    {"present", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.present); }},
    {"init_fails", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.init_fails); }},
    {"pci_refuses", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.pci_refuses); }},
    {"map_fails", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.map_fails); }},
    {"unmap_fails", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.unmap_fails); }},
    {"map_gives_no_address", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.map_gives_no_address); }},
};

// ---- the sections --------------------------------------------------------------------------
using Section = Field<Draft>;
constexpr Section kSections[] = {
    {"os", [](Context& c, const toml::node& n, const std::string& k, Draft& d) { return ReadFieldTable(c, n, k, kOsFields, d.os); }},
    {"console", [](Context& c, const toml::node& n, const std::string& k, Draft& d) { return ReadFieldTable(c, n, k, kConsoleFields, d.console); }},
    {"files", [](Context& c, const toml::node& n, const std::string& k, Draft& d) { return ReadFieldTable(c, n, k, kFilesFields, d.files); }},
    {"registry", ReadRegistry},
    {"tactor", [](Context& c, const toml::node& n, const std::string& k, Draft& d) { return ReadFieldTable(c, n, k, kTactorFields, d.tactor); }},
    {"smbios", ReadSmbios},
    {"pci", ReadPci},
    {"kpa", [](Context& c, const toml::node& n, const std::string& k, Draft& d) { return ReadFieldTable(c, n, k, kKpaFields, d.kpa); }},
    {"engine", [](Context& c, const toml::node& n, const std::string& k, Draft& d) { return ReadFieldTable(c, n, k, kEngineFields, d.engine); }},
};

}  // namespace

std::string Machine::LoadDescription(std::string_view toml, std::string_view source_name) {
  const std::string source = Printable(source_name);
  if (toml.size() > kMaxDescriptionBytes) {
    return source + ": is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes";
  }
  if (const std::optional<TextProblem> problem = CheckDescriptionText(toml)) {
    return source + ":" + std::to_string(problem->line) + ":" + std::to_string(problem->column) + ": " +
           problem->message;
  }
  const toml::parse_result parsed = toml::parse(toml, source_name);
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    return source + ":" + std::to_string(error.source().begin.line) + ":" +
           std::to_string(error.source().begin.column) + ": " + Printable(error.description());
  }

  Draft draft{console, files, registry_, os_identity_, tactor_, smbios_, engine_, pci_, kpa_};
  Context context(source_name);
  for (const auto& [name, node] : parsed.table()) {
    const std::string key(name.str());
    const auto section = std::find_if(std::begin(kSections), std::end(kSections),
                                      [&key](const Section& s) { return s.name == key; });
    if (section == std::end(kSections)) {
      context.Fail(Where(name, node), Join("", key), "unknown section");
      return context.TakeError();
    }
    if (!section->read(context, node, key, draft)) return context.TakeError();
  }

  // The real terminal has its own geometry and input; the section is still checked.
  console = std::move(draft.console);
  files = std::move(draft.files);
  registry_ = std::move(draft.registry);
  os_identity_ = std::move(draft.os);
  tactor_ = std::move(draft.tactor);
  smbios_ = std::move(draft.smbios);
  engine_ = std::move(draft.engine);
  pci_ = std::move(draft.pci);
  kpa_ = std::move(draft.kpa);
  return {};
}

}  // namespace sim
