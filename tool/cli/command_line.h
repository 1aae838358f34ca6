// Command-line grammar: the table-driven engine and the tool's settings.
#pragma once

#include <cstdint>

struct CommandLineSettings {
  std::uint32_t Verbose;
  std::uint32_t Page;
  std::uint32_t NoTactor;
  std::uint32_t Dravik;
  char FeatureName[200];
  char ExpectedValue[200];
  char VerboseLogName[128];
};

// The values the command line sets; all zero at process start.
extern CommandLineSettings gSettings;

// Status bits of ParseCommandLine.
constexpr std::uint32_t kParseValid = 0x1;
constexpr std::uint32_t kParseHelpShown = 0x2;
constexpr std::uint32_t kParseExamplesShown = 0x4;
constexpr std::uint32_t kParseValueRefused = 0x8;

// Command indexes of the sequence table.
enum CommandIndex : std::uint32_t {
  kCommandDefaultReport = 0,
  kCommandHelp = 1,
  kCommandFeature = 2,
  kCommandFeatureValue = 3,
  kCommandFwStatus = 4,
  kCommandVersion = 5,
  kCommandPressaVersion = 6,
  kCommandInternalVersion = 7,
  kCommandNoTactor = 8,
  kCommandTactor = 9,
  kCommandTactorHelp = 10,
  kCommandTactorExamples = 11,
  kCommandTactorFwStat = 12,
  kCommandTactorSensorInfo = 13,
};

// Hands the engine the tool's tables and texts (start-up step 3) and clears
// the state of the process's one parse.
void InitCommandLineEngine();

[[nodiscard]] std::uint32_t ParseCommandLine(int argc, char** argv, std::uint32_t* command_index);
