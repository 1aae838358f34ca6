// Runs the tool's main on a simulated machine, as one process would.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace test {

struct RunResult {
  int exit_code = -1;
  std::string output;  // everything written to standard output
};

// Runs QuilmetMain with "QuilmetWin.exe" and the arguments, then the
// process-exit handlers.
RunResult RunQuilmet(sim::Machine& machine, const std::vector<std::string>& args);
// Fails the test when the machine still holds heap blocks, handles, file
// streams or mappings (RunQuilmet checks after every run).
void ExpectNothingLeft(const sim::Machine& machine);

// Where the tests' own files are (the tests/ folder of the checkout) and
// where the captures from real machines are kept beside the checkout.
std::string TestDataPath(const std::string& relative_path);
// Loads the sample machine machines/<name> into `machine`: "" on success,
// else the loader's error or a line saying the file cannot be read.
std::string LoadSampleMachine(sim::Machine& machine, const std::string& name);
// A sample machine loaded once for a whole suite, for suites whose cases
// each work on a part of it that no other case reads (loading the gigabit
// machine costs about a second under emulation): Load in SetUpTestSuite,
// Drop in TearDownTestSuite. Its folder sits beside the test process's
// temporary folder, which every test must leave empty.
class SuiteMachine {
 public:
  void Load(const std::string& name);
  void Drop();
  sim::Machine& machine() { return *machine_; }
  bool loaded() const { return machine_ != nullptr; }
  const std::string& error() const { return error_; }  // "" once loaded

 private:
  std::filesystem::path folder_;
  std::unique_ptr<sim::Machine> machine_;
  std::string error_;
};
std::string RealDataPath(const std::string& relative_path);
// The text of a golden file under tests/.
std::string ReadGolden(const std::string& relative_path);
// Compares a run's output after the banner with the golden file under
// tests/; with QUILMET_UPDATE_GOLDEN set the file is written instead (test
// programs only).
void ExpectGolden(const std::string& output, const std::string& relative_path);
// Reads a file of the machine's current directory ("" when missing).
std::string ReadMachineFile(const sim::Machine& machine, const std::string& name);

// The banner every run starts with.
std::string Banner();

}  // namespace test
