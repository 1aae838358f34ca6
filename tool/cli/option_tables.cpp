// The tool's command-line grammar as data: options, parameters, the values
// they set, the accepted command lines, and the texts of the help screens.
#include "cli/option_tables.h"

#include <iterator>

#include "cli/command_line.h"

namespace {

// ---- value descriptors: one record each, then a zero record ------------------
//                                            destination               kind                 bit size const text
constexpr ValueDescriptor kSetVerbose[] =        {{&gSettings.Verbose,       kValueStoreConstant, 0, 4,   1,    ""}, {}};
constexpr ValueDescriptor kSetPage[] =           {{&gSettings.Page,          kValueStoreConstant, 0, 4,   1,    ""}, {}};
constexpr ValueDescriptor kSetNoTactor[] =       {{&gSettings.NoTactor,      kValueStoreConstant, 0, 4,   1,    ""}, {}};
constexpr ValueDescriptor kSetDravik[] =         {{&gSettings.Dravik,        kValueStoreConstant, 0, 4,   1,    ""}, {}};
constexpr ValueDescriptor kCopyFeatureName[] =   {{gSettings.FeatureName,    kValueCopyText,      0, 200, 0,    ""}, {}};
constexpr ValueDescriptor kCopyExpectedValue[] = {{gSettings.ExpectedValue,  kValueCopyText,      0, 200, 0,    ""}, {}};
constexpr ValueDescriptor kCopyLogName[] =       {{gSettings.VerboseLogName, kValueCopyText,      0, 128, 0,    ""}, {}};

static_assert(sizeof(gSettings.FeatureName) == 200 && sizeof(gSettings.ExpectedValue) == 200 &&
              sizeof(gSettings.VerboseLogName) == 128);

// ---- parameters ------------------------------------------------------------------
constexpr std::uint16_t kRequiredText = kParameterRequired | kParameterFreeText;
constexpr std::uint16_t kOptionalText = kParameterFreeText;

constexpr ParameterEntry kParameterTable[] = {
    // values              reserved flags          label
    {nullptr,              0,       kRowSentinel,  ""},
    {kCopyFeatureName,     0,       kRequiredText, "<name>"},
    {kCopyExpectedValue,   0,       kRequiredText, "<value>"},
    {kCopyLogName,         0,       kOptionalText, "[filename]"},
    {nullptr,              0,       kRowSentinel,  ""},
};

// ---- options: a row's index is its OptionIndex -------------------------------------
constexpr OptionEntry kOptionTable[] = {
    // name        action         param flags         visible  description
    {"",           nullptr,       0,    kRowSentinel, nullptr, ""},
    {"EXP",        nullptr,       0,    0,            nullptr, "Display example usage of this tool"},
    {"H|?",        nullptr,       0,    0,            nullptr, "Display help screen"},
    {"VER",        nullptr,       0,    0,            nullptr, "Display version information"},
    {"PRESSAVER",  nullptr,       0,    0,            nullptr, "Display Arvane (R) Pressa version"},
    {"INTVER",     nullptr,       0,    0,            nullptr, ""},
    {"FEAT",       nullptr,       1,    0,            nullptr, "Retrieve a related platform setting"},
    {"VALUE",      nullptr,       2,    0,            nullptr, "An expected platform setting value"},
    {"FWSTS",      nullptr,       0,    0,            nullptr, "Retrieve/decode Warden Firmware status register"},
    {"VERBOSE",    kSetVerbose,   3,    0,            nullptr, "Display the debug information of the tool"},
    {"PAGE",       kSetPage,      0,    0,            nullptr, "Pause after each screenful of information"},
    {"NOTACTOR",   kSetNoTactor,  0,    0,            nullptr, "Do not display any information related to Tactor"},
    {"TACTOR",     nullptr,       0,    0,            nullptr, "Display Tactor information"},
    {"FWStat",     nullptr,       0,    0,            nullptr, ""},
    {"SensorInfo", nullptr,       0,    0,            nullptr, ""},
    {"DRAVIK",     kSetDravik,    0,    0,            nullptr, ""},
    {"",           nullptr,       0,    kRowSentinel, nullptr, ""},
};

static_assert(std::size(kOptionTable) == 17 && std::size(kOptionTable) <= kMaxOptionRows);
static_assert(std::size(kParameterTable) == 5 && std::size(kParameterTable) <= kMaxParameterRows);

// ---- accepted command lines ------------------------------------------------------
constexpr SequenceItem R(std::uint32_t option) { return {option, kItemRequired}; }
constexpr SequenceItem O(std::uint32_t option) { return {option, 0}; }
constexpr SequenceItem kEnd = {0, kItemEnd};

constexpr SequenceEntry kSequenceTable[] = {
    {kCommandDefaultReport,    {O(kOptionDravik), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandHelp,             {R(kOptionHelp), kEnd}},
    {kCommandFeature,          {O(kOptionDravik), R(kOptionFeat), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandFeatureValue,     {R(kOptionFeat), R(kOptionValue), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandFwStatus,         {R(kOptionFwSts), O(kOptionVerbose), kEnd}},
    {kCommandVersion,          {R(kOptionVer), kEnd}},
    {kCommandPressaVersion,    {R(kOptionPressaVer), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandNoTactor,         {R(kOptionNoTactor), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandTactor,           {R(kOptionTactor), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandTactorHelp,       {R(kOptionTactor), R(kOptionHelp), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandTactorExamples,   {R(kOptionTactor), R(kOptionExp), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandTactorFwStat,     {R(kOptionTactor), R(kOptionFwStat), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandTactorSensorInfo, {R(kOptionTactor), R(kOptionSensorInfo), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {kCommandInternalVersion,  {R(kOptionIntVer), O(kOptionVerbose), O(kOptionPage), kEnd}},
    {0,                        {kEnd}},
};

// ---- texts of the help and examples screens ---------------------------------------
constexpr const char* kHelpHeaders[] = {""};

constexpr const char* kHelpNotes[] = {
    "\nNote: Name/value more than one word has to be between quotations.\n",
    "",
};

constexpr const char* kExamples[] = {
    "\n  Quilmet\n",
    "  This usage will display Arvane(R) Warden related feature details.\n\n",
    "  QuilmetWin.exe -feat \"BIOS Boot State\"\n",
    "  This usage will retrieve/display \"BIOS Boot State\" feature value.\n\n",
    "  QuilmetWin.exe -feat \"Local FWUpdate\" -value \"Enabled\"\n",
    "  This usage will retrieve/compare \"Local FWUpdate\" feature value\n",
    "  against user supplied value \"Enabled\".\n\n",
    "",
};

}  // namespace

constexpr CommandLineTables kToolCommandLine = {
    kOptionTable, kParameterTable, kSequenceTable, "QuilmetWin.exe", kHelpHeaders, kHelpNotes, kExamples,
};
