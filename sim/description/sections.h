// The table of a description's sections, without the reading that goes with
// it: what each section is called and what a blank machine holds there
// (machines/README.md lists them; a test compares the two).
#pragma once

#include <memory>
#include <span>
#include <string_view>

namespace sim {
class Machine;
}

namespace sim::description {

class Section;

// A row of the table of sections (sim/description/sections.def): each is
// defined beside its reader, in sim/description/<part>.cpp.
struct SectionKind {
  std::string_view name;   // its top-level key
  bool list;               // an array of tables: [[name]]
  std::string_view blank;  // what a blank machine holds (machines/README.md lists it)
  // The draft of a description that names it: the machine's part as it stands.
  std::unique_ptr<Section> (*make)(const Machine& machine);
};

// Every section, in the order they are checked and committed.
std::span<const SectionKind* const> Sections();
// The row of a top-level key, or null.
const SectionKind* FindSection(std::string_view name);

}  // namespace sim::description
