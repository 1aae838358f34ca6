// Runs the tool's main on a simulated machine, as one process would.
#pragma once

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
