// Each adapter kind documents its keys beside its model: the key table under
// the heading `model = "<kind>"` of the README the kind names lists exactly
// the keys the kind reads (a row may name several, and an inline table's
// keys by their path, `nvm.kind`).
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "sim/description/adapter.h"
#include "support/quilmet_run.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The keys the rows of the section's "| key | type | meaning |" table name,
// each by its first part.
std::set<std::string> DocumentedKeys(const std::string& section) {
  const std::regex key(R"(`([a-z_][a-z0-9_]*)(\.[a-z0-9_.]*)?`)");
  std::set<std::string> keys;
  std::istringstream lines(section.substr(section.find("\n| key | type | meaning |") + 1));
  std::string line;
  std::getline(lines, line);  // the header
  std::getline(lines, line);  // its rule
  while (std::getline(lines, line) && line.rfind("| ", 0) == 0) {
    const std::string first_cell = line.substr(2, line.find(" |", 2) - 2);
    for (std::sregex_iterator it(first_cell.begin(), first_cell.end(), key), end; it != end; ++it) {
      keys.insert((*it)[1].str());
    }
  }
  return keys;
}

TEST(AdapterKindKeys, EachKindsReadmeListsExactlyItsKeys) {
  ASSERT_FALSE(sim::description::AdapterKinds().empty());
  for (const sim::description::AdapterKind* kind : sim::description::AdapterKinds()) {
    const std::string model(kind->model);
    SCOPED_TRACE(model);
    const std::string readme = ReadFile(test::TestDataPath("../" + std::string(kind->readme)));
    ASSERT_FALSE(readme.empty()) << kind->readme << " cannot be read";
    const std::string heading = "\n## `model = \"" + model + "\"`\n";
    const std::size_t start = readme.find(heading);
    ASSERT_NE(start, std::string::npos) << kind->readme << " has no heading " << heading.substr(1);
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    ASSERT_NE(section.find("\n| key | type | meaning |"), std::string::npos) << "the section has no key table";

    std::set<std::string> keys;
    for (const std::string_view name : kind->settings()->Keys()) keys.emplace(name);
    EXPECT_EQ(DocumentedKeys(section), keys);
  }
}

}  // namespace
