#include "support/quilmet_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "quilmet.h"
#include "sim/devices/hid/hid.h"

#if defined(QUILMET_GTEST)
#include <gtest/gtest.h>
#endif

namespace test {

RunResult RunQuilmet(sim::Machine& machine, const std::vector<std::string>& args) {
  sim::ScopedMachine use(machine);
  std::vector<std::string> storage;
  storage.push_back("QuilmetWin.exe");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::size_t before = machine.console.text.size();
  RunResult result;
  result.exit_code = QuilmetMain(static_cast<int>(storage.size()), argv.data());
  machine.RunExitHandlers();
  result.output = machine.console.text.substr(before);
  ExpectNothingLeft(machine);
  return result;
}

void ExpectNothingLeft([[maybe_unused]] const sim::Machine& machine) {
#if defined(QUILMET_GTEST)
  // A whole run gives back all it took: the checks the leak checker cannot
  // make under qemu.
  EXPECT_TRUE(machine.allocations.live.empty()) << machine.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine.handles.open.empty()) << machine.handles.open.size() << " handles left";
  EXPECT_EQ(machine.files.open_streams, 0) << "file streams left";
  EXPECT_TRUE(machine.memory.mappings.empty()) << machine.memory.mappings.size() << " mappings left";
  EXPECT_TRUE(machine.hid().preparsed.empty()) << machine.hid().preparsed.size() << " HID preparsed data left";
  EXPECT_EQ(machine.registry().open_keys, 0) << "registry keys left open";
#endif
}

std::string TestDataPath(const std::string& relative_path) { return std::string(QUILMET_TEST_DATA) + "/" + relative_path; }

std::string LoadSampleMachine(sim::Machine& machine, const std::string& name) {
  const std::string path = TestDataPath("../machines/" + name);
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  if (text.str().empty()) return path + ": cannot be read";
  return machine.LoadDescription(text.str(), path);
}

void SuiteMachine::Load(const std::string& name) {
  Drop();
  std::string pattern = (std::filesystem::temp_directory_path().parent_path() / "quilmet-suite-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = pattern + ": cannot be made";
    return;
  }
  folder_ = pattern;
  auto machine = std::make_unique<sim::Machine>(folder_);
  error_ = LoadSampleMachine(*machine, name);
  if (error_.empty()) machine_ = std::move(machine);
}

void SuiteMachine::Drop() {
  machine_.reset();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

#if defined(QUILMET_REALDATA)
std::string RealDataPath(const std::string& relative_path) { return std::string(QUILMET_REALDATA) + "/" + relative_path; }
#endif

std::string ReadGolden(const std::string& relative_path) {
  std::ifstream in(TestDataPath(relative_path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

#if defined(QUILMET_GTEST)
void ExpectGolden(const std::string& output, const std::string& relative_path) {
  ASSERT_EQ(output.rfind(Banner(), 0), 0u) << relative_path;
  const std::string text = output.substr(Banner().size());
  if (std::getenv("QUILMET_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(TestDataPath(relative_path), std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, ReadGolden(relative_path)) << relative_path;
}
#endif

std::string ReadMachineFile(const sim::Machine& machine, const std::string& name) {
  std::ifstream in(machine.files.cwd / name, std::ios::binary);
  if (!in) return "";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string Banner() {
  return std::string("\n") + kBannerTitle + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionHotfix) + "." + std::to_string(kVersionBuild) + "\n" + kLegalNotice + "\n\n";
}

}  // namespace test
