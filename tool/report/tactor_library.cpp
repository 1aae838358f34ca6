#include "report/tactor_library.h"

#include "os/library.h"

namespace {

TactorApi gApi{};
bool gTried = false;
bool gLoaded = false;

template <typename Fn>
[[nodiscard]] bool Bind(os::HMODULE module, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(os::GetProcAddress(module, name));
  return *slot != nullptr;
}

}  // namespace

const TactorApi* GetTactorApi() {
  if (!gTried) {
    gTried = true;
    // The library stays loaded for the life of the process.
    if (os::HMODULE module = os::LoadLibraryA("TactorLib.dll"); module != nullptr) {
      gLoaded = Bind(module, "TactorPrepareTactorInfoHelp", &gApi.PrepareTactorInfoHelp) &&
                Bind(module, "TactorParseInfoCommandLine", &gApi.ParseInfoCommandLine) &&
                Bind(module, "TactorExecInfoCmd", &gApi.ExecInfoCmd) &&
                Bind(module, "TactorReleaseCommandLine", &gApi.ReleaseCommandLine) &&
                Bind(module, "TactorGetFeature", &gApi.GetFeature);
      if (!gLoaded) os::FreeLibrary(module);
    }
  }
  return gLoaded ? &gApi : nullptr;
}

void ResetTactorLibrary() {
  gApi = {};
  gTried = false;
  gLoaded = false;
}
