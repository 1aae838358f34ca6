// The table of a description's sections: the walk hands every top-level key
// to its section, and machines/README.md lists the sections the table holds,
// in its order, with what a blank machine has in each.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/description/sections.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

std::string ReadReadme() {
  std::ifstream file(test::TestDataPath("../machines/README.md"));
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(DescriptionSections, TheReadmeListsTheTableOfSections) {
  const std::string readme = ReadReadme();
  ASSERT_FALSE(readme.empty());
  // The rows of "The blank machine": | `[name]` | what it holds |
  const std::regex row(R"(^\| `(\[\[?[a-z_]+\]\]?)` \| (.*) \|$)");
  std::vector<std::string> listed;
  std::istringstream lines(readme.substr(readme.find("## The blank machine")));
  for (std::string line; std::getline(lines, line) && line.rfind("## Where", 0) != 0;) {
    std::smatch match;
    if (std::regex_match(line, match, row)) listed.push_back(match[1].str() + " " + match[2].str());
  }
  std::vector<std::string> table;
  std::set<std::string> names;
  for (const sim::description::SectionKind* section : sim::description::Sections()) {
    const std::string name(section->name);
    EXPECT_TRUE(names.insert(name).second) << name << " is in the table twice";
    const std::string heading = section->list ? "[[" + name + "]]" : "[" + name + "]";
    table.push_back(heading + " " + std::string(section->blank));
    EXPECT_NE(readme.find("## `" + heading + "`"), std::string::npos) << "the README documents " << heading;
  }
  EXPECT_EQ(listed, table);
}

// Each row is reached by its key: a value of the wrong type is its section's
// error, not an unknown section.
TEST(DescriptionSections, EveryKeyReachesItsSection) {
  for (const sim::description::SectionKind* section : sim::description::Sections()) {
    const std::string name(section->name);
    SCOPED_TRACE(name);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(name + " = 5\n", "t.toml");
    EXPECT_NE(error.find("t.toml:1: key '" + name), std::string::npos) << error;
    EXPECT_EQ(error.find("unknown section"), std::string::npos) << error;
    EXPECT_NE(sim::description::FindSection(name), nullptr);
  }
  sim::Machine machine;
  EXPECT_EQ(machine.LoadDescription("[os]\n[adapters]\n", "t.toml"), "t.toml:2: key 'adapters': unknown section");
  EXPECT_EQ(sim::description::FindSection("adapters"), nullptr);
}

}  // namespace
