// The shared reading of a machine description (TOML): typed field readers
// that name the file, line and key on error, tables of a section's keys, and
// the sections with their drafts. Each part of the machine reads its own
// section in sim/description/<part>.cpp and registers it with one line in
// sim/description/sections.def.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "sim/description/sections.h"
#include "sim/machine.h"

namespace sim::description {

constexpr std::int64_t kDwordMax = 0xFFFFFFFF;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Appends a key to a dotted key path, quoted as TOML would need it.
std::string Join(std::string_view parent, std::string_view key);
// An array element's path: "parent[index]".
std::string Index(std::string_view parent, std::size_t index);
// Text made one line of visible characters.
std::string Printable(std::string_view text);

// The first problem found, as the one line that LoadDescription returns.
class Context {
 public:
  explicit Context(std::string_view source) : source_(source) {}

  // Records the problem (only the first one counts); always false.
  bool Fail(const toml::source_region& where, std::string_view key, std::string_view message);

  bool Integer(const toml::node& node, std::string_view key, std::int64_t low, std::int64_t high, std::int64_t& out);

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

  bool Bool(const toml::node& node, std::string_view key, bool& out);
  bool String(const toml::node& node, std::string_view key, std::string& out,
              std::size_t max_length = std::string::npos);
  // An array of strings, each handed to `take`.
  template <class Take>
  bool Strings(const toml::node& node, std::string_view key, Take take) {
    const toml::array* texts = Array(node, key);
    if (texts == nullptr) return false;
    for (std::size_t i = 0; i < texts->size(); ++i) {
      std::string text;
      if (!String((*texts)[i], Index(key, i), text)) return false;
      take(std::move(text));
    }
    return true;
  }
  const toml::table* Table(const toml::node& node, std::string_view key);
  const toml::array* Array(const toml::node& node, std::string_view key);

  // Counts what a description builds against its bound, per kind of thing
  // (`what` names it in the error); false past the bound.
  bool Spend(std::size_t amount, std::size_t bound, const toml::source_region& where, std::string_view key,
             std::string_view what);

  // A file the description names; a relative name is taken from the
  // description's own folder.
  bool FilePath(const toml::source_region& where, std::string_view key, const std::string& name,
                std::filesystem::path& path);
  // Reads such a file whole, within the bound of all the description's files.
  bool ReadFile(const toml::source_region& where, std::string_view key, const std::filesystem::path& path,
                std::size_t max_bytes, std::string& text);

  std::string TakeError() { return std::move(error_); }

 private:
  std::string_view source_;
  std::string error_;
  std::map<std::string, std::size_t, std::less<>> spent_;
};

// A string that is one of `choices`; else the error lists them.
bool Choice(Context& context, const toml::node& node, const std::string& key, std::span<const std::string_view> choices,
            std::string& out);
inline bool Choice(Context& context, const toml::node& node, const std::string& key,
                   std::initializer_list<std::string_view> choices, std::string& out) {
  return Choice(context, node, key, std::span(choices.begin(), choices.size()), out);
}

// Where to point at a key: the key itself, else the node it names (implicit
// tables have no place of their own).
const toml::source_region& Where(const toml::key& key, const toml::node& node);

// A string of hexadecimal digits, white space between them ignored.
bool ReadHexText(Context& context, const toml::node& node, const std::string& key, std::vector<std::uint8_t>& out);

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

// ---- sections ----------------------------------------------------------------

class Drafts;

// One top-level section of a description, with the draft it reads into: read
// apart from the machine, checked against the machine and the other
// sections' drafts once every section is read, and committed only when the
// whole description is sound, so a bad description changes nothing.
class Section {
 public:
  virtual ~Section() = default;
  // Reads the section's node; an error names the key and its line.
  virtual bool Read(Context& context, const toml::node& node, const std::string& key, Drafts& drafts) = 0;
  // Whether the draft fits the machine as the other drafts will leave it
  // (false with the error set).
  virtual bool Check(Context&, const Machine&, const Drafts&) const { return true; }
  // Puts the draft into the machine.
  virtual void Commit(Machine& machine) = 0;
};

template <class S>
constexpr SectionKind SectionOf(std::string_view name, bool list, std::string_view blank) {
  return {name, list, blank, [](const Machine& machine) -> std::unique_ptr<Section> { return std::make_unique<S>(machine); }};
}

// The sections of one description, made as the description or another
// section first reaches them. A section another looks at declares its class
// in sim/description/<part>.h with its name as `kName`.
class Drafts {
 public:
  explicit Drafts(const Machine& machine);
  ~Drafts();
  Drafts(const Drafts&) = delete;
  Drafts& operator=(const Drafts&) = delete;

  // The section of that name (a row of the table), made when first reached.
  Section& Get(std::string_view name);
  // The section when it was reached, else null (the machine's part stands).
  const Section* Find(std::string_view name) const;
  template <class S>
  S& Get() {
    return static_cast<S&>(Get(S::kName));
  }
  template <class S>
  const S* Find() const {
    return static_cast<const S*>(Find(S::kName));
  }

  // Every section reached, in the table's order.
  bool Check(Context& context, const Machine& machine) const;
  void Commit(Machine& machine);

 private:
  const Machine& machine_;
  std::vector<std::unique_ptr<Section>> sections_;  // by row; null: not reached
};

// The common shape: the draft is a copy of one part of the machine
// (`kPart(machine)`), read by `kRead` and put back whole.
template <class Part, auto kPart, auto kRead>
class PartSection final : public Section {
 public:
  explicit PartSection(const Machine& machine) : draft_(kPart(machine)) {}
  bool Read(Context& context, const toml::node& node, const std::string& key, Drafts&) override {
    return kRead(context, node, key, draft_);
  }
  void Commit(Machine& machine) override { kPart(machine) = std::move(draft_); }

 private:
  Part draft_;
};

// A section read with a table of fields into a copy of one part of the machine.
template <class Part, const auto& kFields>
bool ReadPart(Context& context, const toml::node& node, const std::string& key, Part& part) {
  return ReadFieldTable(context, node, key, kFields, part);
}

}  // namespace sim::description
