// Start-up, command dispatch, clean-up and the exit code.
#include "quilmet.h"

#include <atomic>
#include <cstring>

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "os/console.h"
#include "os/system.h"
#include "os/tactor.h"
#include "engine/farlink_client.h"
#include "engine/fwu_client.h"
#include "engine/wdx_transport.h"
#include "platform/kpa_glue.h"
#include "report/capability_words.h"
#include "platform/platform_check.h"
#include "platform/registry_reader.h"
#include "platform/spi_controller.h"
#include "platform/touch_sensor.h"
#include "report/commands.h"
#include "report/feature_getters.h"
#include "report/tactor_library.h"

namespace {

constexpr int kResultTwo = 246;  // the one result that exits with 2

char gBanner[128];
bool gKpaLoaded = false;
// The control handler's thread and the main thread may both clean up; the
// library is released by whichever comes first.
std::atomic<bool> gKpaReleased{false};
os::TactorCommandRecord gTactorCommand;
os::TactorResultList gTactorResults;

void PrintTactorHelp() {
  const TactorApi* api = GetTactorApi();
  if (api == nullptr) return;
  static char help[os::kTactorTextSize];
  help[0] = '\0';
  api->PrepareTactorInfoHelp(help, sizeof(help));
  help[sizeof(help) - 1] = '\0';  // whatever the library left, the text ends here
  PrintMessage(kLevelNormal, "\n%s\n", help);
}

// The library's own "-EXP" command; returns the library's parse status.
[[nodiscard]] int RunTactorExamples() {
  const TactorApi* api = GetTactorApi();
  if (api == nullptr) {
    ReportError(kErrTactorCommand, "");
    return kErrTactorCommand;
  }
  char command[] = "-EXP";
  char* argv[] = {command, nullptr};
  const int status = api->ParseInfoCommandLine(1, argv, &gTactorCommand);
  if (status != 0) {
    ReportError(kErrTactorCommand, "");
  } else {
    api->ExecInfoCmd(gTactorCommand, &gTactorResults);
    for (std::int32_t i = 0; gTactorResults.entries != nullptr && i < gTactorResults.count; ++i) {
      const char* text = gTactorResults.entries[i].text;
      PrintMessage(kLevelNormal, "%.*s\n", static_cast<int>(strnlen(text, os::kTactorTextSize)), text);
    }
  }
  api->ReleaseCommandLine(&gTactorCommand, &gTactorResults);
  return status;
}

[[nodiscard]] int RunCommand(std::uint32_t command_index) {
  switch (command_index) {
    case kCommandDefaultReport: return ShowDefaultReport();
    case kCommandHelp: return 0;
    case kCommandFeature: return ShowFeatureCommand();
    case kCommandFeatureValue: return CompareFeatureCommand();
    case kCommandFwStatus: return ShowFwStatus(1);
    case kCommandPressaVersion: return ShowPressaVersion();
    case kCommandInternalVersion: return ShowInternalBuildVersion();
    case kCommandNoTactor: return ShowDefaultReport();  // NoTactor is already set
    case kCommandTactor: return ShowTactorInfo();
    case kCommandTactorFwStat: return ShowTactorFwStatus();
    case kCommandTactorSensorInfo: return ShowTactorSensorInfo();
    default: return 1;
  }
}

// Every process starts from the same state.
void ResetProcessState() {
  std::memset(&gSettings, 0, sizeof(gSettings));
  ResetOutputState();
  ResetTactorLibrary();
  ResetKpaGlue();
  ResetWdxTransport();
  ResetFwuClient();
  ResetFarlinkClient();
  ResetCapabilityWords();
  ResetSpiController();
  ResetTouchSensorInfo();
  ResetPlatformGetters();
  ResetPlatformIdentity();
  gBanner[0] = '\0';
  gKpaLoaded = false;
  gKpaReleased = false;
}

}  // namespace

int StatusToExitCode(int result) {
  if (result == kResultTwo) return 2;
  return result != 0 ? 1 : 0;
}

void CleanUp() {
  if (gKpaLoaded && !gKpaReleased.exchange(true)) {
    (void)KPAUnMapPhysAddress();  // leaving: a mapping that will not go is the system's to reclaim
    DestroyKPA();
  }
}

os::BOOL ConsoleCtrlHandler(os::DWORD) {
  CleanUp();
  return os::FALSE;  // the default handler ends the process
}

int ShowWindowsVersion() {
  constexpr const char* kKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  std::int16_t major = 0;
  std::int16_t minor = 0;
  (void)ReadRegistryNumber(kKey, "CurrentMajorVersionNumber", &major);  // the minor number's read decides
  if (ReadRegistryNumber(kKey, "CurrentMinorVersionNumber", &minor) == 0) {
    PrintMessage(kLevelVerbose, "\nWindows OS Version : %d.%d\n\n", major, minor);
    return 0;
  }
  os::OsVersionInfoA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (os::GetVersionExA(&info) == os::FALSE || info.dwMajorVersion < 6) return 0;
  struct Name {
    os::DWORD minor;
    int shown_major;
    int shown_minor;
  };
  // Systems of this generation report 6.x; their marketing numbers differ.
  constexpr Name kNames[] = {{1, 7, 0}, {2, 8, 0}, {3, 8, 1}};
  for (const Name& name : kNames) {
    if (info.dwMinorVersion == name.minor) {
      PrintMessage(kLevelVerbose, "\nWindows OS Version : %d.%d\n\n", name.shown_major, name.shown_minor);
    }
  }
  return 0;
}

namespace {

[[nodiscard]] int RunQuilmet(int argc, char** argv) {
  ResetProcessState();

  // 1. The sensor-hub command record and its result list start cleared.
  std::memset(&gTactorCommand, 0, sizeof(gTactorCommand));
  gTactorResults = {nullptr, 0};

  // 2. The banner.
  // Fixed texts and four numbers: well under the buffer's 127 characters.
  (void)FormatString(gBanner, sizeof(gBanner), sizeof(gBanner) - 1, "\n%s%d.%d.%d.%d\n%s\n\n", kBannerTitle,
                     kVersionMajor, kVersionMinor, kVersionHotfix, kVersionBuild, kLegalNotice);
  PrintMessage(kLevelNormal, "%s", gBanner);

  // 3-4. The command line.
  InitCommandLineEngine();
  std::uint32_t command_index = 0;
  const std::uint32_t parse = ParseCommandLine(argc, argv, &command_index);
  // An examples screen that met a name no option has: it reported error 47.
  if ((parse & kParseExamplesShown) != 0 && (parse & kParseValid) == 0) {
    CleanUp();
    return 1;
  }
  if ((parse & kParseValid) == 0) {
    PrintTactorHelp();
    ReportError(kErrInvalidCommandLine, "");
    CleanUp();
    return 1;
  }
  if ((parse & kParseHelpShown) != 0) {
    PrintTactorHelp();
    CleanUp();
    return 0;
  }
  if ((parse & kParseExamplesShown) != 0 || command_index == kCommandVersion) {
    CleanUp();
    return 0;
  }
  if (command_index == kCommandTactorHelp) {
    PrintTactorHelp();
    CleanUp();
    return 0;
  }
  if (command_index == kCommandTactorExamples) {
    const int status = RunTactorExamples();
    CleanUp();
    return StatusToExitCode(status);
  }

  // 7. Ctrl+C and closing the console release what start-up acquires.
  if (os::SetConsoleCtrlHandler(&ConsoleCtrlHandler, os::TRUE) == os::FALSE) {
    ReportError(kErrInternal, "");
    return 1;
  }

  // 8. Physical access.
  if (InitKPADriver() == 0) {
    ReportError(kErrKpaLoad, "");
    CleanUp();
    return 1;
  }
  gKpaLoaded = true;

  // 9. The platform.
  if (CheckPlatform() == 0) {
    ReportError(kErrPlatform, "");
    CleanUp();
    return 1;
  }

  // 10-13. Verbose output, its log, paging.
  SetVerboseOutput(gSettings.Verbose);
  if (OpenVerboseLog() != 0) {
    ReportError(kErrVerboseLog, gSettings.VerboseLogName);
    PrintMessage(kLevelError, "\n");
    CleanUp();
    return StatusToExitCode(kErrVerboseLog);
  }
  SetPaging(gSettings.Page);
  (void)WriteVerboseLog(gBanner);  // a log that fails reports it itself

  // 14-15. The command.
  ShowWindowsVersion();
  const int result = RunCommand(command_index);
  CleanUp();
  return StatusToExitCode(result);
}

}  // namespace

int QuilmetMain(int argc, char** argv) {
  const int code = RunQuilmet(argc, argv);
  // Output that a log or standard output could not take is lost: the run failed.
  return code == 0 && (LogFailed() || StdoutFailed()) ? 1 : code;
}
