// Reading a machine description (TOML): the shared field readers, and the
// walk over the top-level sections that hands each to its part's section.
//
// Every section is read into a draft first and the drafts replace the
// machine's parts only when the whole description is sound, so a bad
// description leaves the machine as it was. Unknown sections and keys are
// errors: in a hand-written description they are nearly always typos.
#include "sim/description/description.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "sim/description/description_text.h"
#include "sim/core/input_file.h"
#include "sim/core/limits.h"

namespace sim {
namespace description {
namespace {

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

}  // namespace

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

bool Context::Fail(const toml::source_region& where, std::string_view key, std::string_view message) {
  if (error_.empty()) {
    error_ = Printable(std::string(source_) + ":" + std::to_string(where.begin.line) + ": key '" + std::string(key) +
                       "': " + std::string(message));
  }
  return false;
}

bool Context::Integer(const toml::node& node, std::string_view key, std::int64_t low, std::int64_t high,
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

bool Context::Bool(const toml::node& node, std::string_view key, bool& out) {
  const auto* value = node.as_boolean();
  if (value == nullptr) return Fail(node.source(), key, "expected true or false");
  out = value->get();
  return true;
}

bool Context::String(const toml::node& node, std::string_view key, std::string& out, std::size_t max_length) {
  const auto* value = node.as_string();
  if (value == nullptr) return Fail(node.source(), key, "expected a string");
  if (value->get().size() > max_length) {
    return Fail(node.source(), key,
                "text of " + std::to_string(value->get().size()) + " bytes is longer than " + std::to_string(max_length));
  }
  out = value->get();
  return true;
}

const toml::table* Context::Table(const toml::node& node, std::string_view key) {
  const auto* table = node.as_table();
  if (table == nullptr) Fail(node.source(), key, "expected a table");
  return table;
}

const toml::array* Context::Array(const toml::node& node, std::string_view key) {
  const auto* array = node.as_array();
  if (array == nullptr) Fail(node.source(), key, "expected an array");
  return array;
}

bool Context::Spend(std::size_t amount, std::size_t bound, const toml::source_region& where, std::string_view key,
                    std::string_view what) {
  auto spent = spent_.find(what);
  if (spent == spent_.end()) spent = spent_.emplace(std::string(what), 0).first;
  if (amount > bound - spent->second) {
    return Fail(where, key, "more than " + std::to_string(bound) + " " + std::string(what) + " in the description");
  }
  spent->second += amount;
  return true;
}

bool Context::FilePath(const toml::source_region& where, std::string_view key, const std::string& name,
                       std::filesystem::path& path) {
  if (name.empty()) return Fail(where, key, "names no file");
  path = name;
  if (path.is_relative()) path = std::filesystem::path(source_).parent_path() / path;
  return true;
}

bool Context::ReadFile(const toml::source_region& where, std::string_view key, const std::filesystem::path& path,
                       std::size_t max_bytes, std::string& text) {
  if (std::string problem = ReadInputFile(path, max_bytes, text); !problem.empty()) {
    return Fail(where, key, path.string() + ": " + problem);
  }
  return Spend(text.size(), kMaxInputFileBytes, where, key, "bytes of files");
}

bool Choice(Context& c, const toml::node& n, const std::string& k, std::span<const std::string_view> choices,
            std::string& out) {
  if (!c.String(n, k, out, 64)) return false;
  for (std::string_view choice : choices) {
    if (out == choice) return true;
  }
  std::string list;
  for (std::string_view choice : choices) list += (list.empty() ? "\"" : ", \"") + std::string(choice) + "\"";
  return c.Fail(n.source(), k, "expected one of " + list);
}

const toml::source_region& Where(const toml::key& key, const toml::node& node) {
  return key.source().begin.line != 0 ? key.source() : node.source();
}

bool ReadHexText(Context& context, const toml::node& node, const std::string& key, std::vector<std::uint8_t>& out) {
  if (!node.is_string()) return context.Fail(node.source(), key, "expected a string of hexadecimal digits");
  return ReadHexBytes(context, node, key, out);
}


// Every section, defined in its part's file.
#define SECTION(row) extern const SectionKind row;
#include "sim/description/sections.def"
#undef SECTION

namespace {

constexpr const SectionKind* kSections[] = {
#define SECTION(row) &row,
#include "sim/description/sections.def"
#undef SECTION
};

std::size_t RowOf(std::string_view name) {
  const auto row = std::find_if(std::begin(kSections), std::end(kSections),
                                [name](const SectionKind* kind) { return kind->name == name; });
  return static_cast<std::size_t>(row - std::begin(kSections));
}

}  // namespace

std::span<const SectionKind* const> Sections() { return kSections; }

const SectionKind* FindSection(std::string_view name) {
  const std::size_t row = RowOf(name);
  return row < std::size(kSections) ? kSections[row] : nullptr;
}

Drafts::Drafts(const Machine& machine) : machine_(machine), sections_(std::size(kSections)) {}
Drafts::~Drafts() = default;

Section& Drafts::Get(std::string_view name) {
  const std::size_t row = RowOf(name);
  if (row >= sections_.size()) {
    std::fprintf(stderr, "no description section '%.*s'\n", static_cast<int>(name.size()), name.data());
    std::abort();  // a section looks for one the table lacks: a fault of the program
  }
  if (sections_[row] == nullptr) sections_[row] = kSections[row]->make(machine_);
  return *sections_[row];
}

const Section* Drafts::Find(std::string_view name) const {
  const std::size_t row = RowOf(name);
  return row < sections_.size() ? sections_[row].get() : nullptr;
}

bool Drafts::Check(Context& context, const Machine& machine) const {
  for (const std::unique_ptr<Section>& section : sections_) {
    if (section != nullptr && !section->Check(context, machine, *this)) return false;
  }
  return true;
}

void Drafts::Commit(Machine& machine) {
  for (const std::unique_ptr<Section>& section : sections_) {
    if (section != nullptr) section->Commit(machine);
  }
}

}  // namespace description

std::string Machine::LoadDescription(std::string_view toml, std::string_view source_name) {
  using namespace description;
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

  Drafts drafts(*this);
  Context context(source_name);
  for (const auto& [name, node] : parsed.table()) {
    const std::string key(name.str());
    const SectionKind* section = FindSection(key);
    if (section == nullptr) {
      context.Fail(Where(name, node), Join("", key), "unknown section");
      return context.TakeError();
    }
    if (!drafts.Get(section->name).Read(context, node, key, drafts)) return context.TakeError();
  }
  if (!drafts.Check(context, *this)) return context.TakeError();
  drafts.Commit(*this);
  return {};
}

}  // namespace sim
