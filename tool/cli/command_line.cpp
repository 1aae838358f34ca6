// The table-driven command-line engine: matches every argument against the
// option table, takes parameter values, finds the one accepted command line
// and stores what its options carry into gSettings.
//
// Arguments are read in place, never copied into fixed buffers, so an
// argument of any length is handled: a long one simply names no option, and
// a long value is refused only by its destination's size.
#include "cli/command_line.h"

#include <array>
#include <cstring>
#include <string_view>

#include "cli/help_screens.h"
#include "cli/option_tables.h"
#include "console/messages.h"

CommandLineSettings gSettings;

namespace {

// ApplyValueDescriptors: the text does not fit its destination.
constexpr int kValueTooLong = 3;

const CommandLineTables* gTables = nullptr;

// The seen flags and positions of one parse; the tables themselves stay constant.
struct ParseState {
  std::array<bool, kMaxOptionRows> option_seen;
  std::array<int, kMaxOptionRows> option_position;
  std::array<bool, kMaxParameterRows> parameter_seen;
  std::array<int, kMaxParameterRows> parameter_position;
};
ParseState gState;

bool HasOptionPrefix(const char* argument) {
  return argument != nullptr && (argument[0] == '-' || argument[0] == '/');
}

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualText(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ignore_case ? FoldCase(a[i]) != FoldCase(b[i]) : a[i] != b[i]) return false;
  }
  return true;
}

bool IsNameSeparator(char c) { return c == '|' || c == ' ' || c == '\t'; }

constexpr const char* kHelpRequests[] = {"/h", "-h", "/?", "-?"};
constexpr const char* kExamplesRequests[] = {"-EXP", "/EXP"};

template <std::size_t N>
bool IsOneOf(const char* argument, const char* const (&forms)[N]) {
  if (argument == nullptr) return false;
  for (const char* form : forms) {
    if (EqualText(argument, form, true)) return true;
  }
  return false;
}

// 0 when the argument without its first character names a row of the option table.
[[nodiscard]] int IsOptionName(const char* argument) {
  if (!HasOptionPrefix(argument)) return 1;
  for (const OptionEntry& option : gTables->options) {
    if (MatchOptionName(option.name, argument + 1, true) == 0) return 0;
  }
  return 1;
}

[[nodiscard]] int CheckArgumentValue(const char* argument, std::uint32_t parameter) {
  if (argument == nullptr || gState.parameter_seen[parameter]) return 1;
  // Free text is the only kind of value the tool's parameters take.
  return (gTables->parameters[parameter].flags & kParameterFreeText) != 0 ? 0 : 1;
}

// On entry *index is the argument after the option; on success it is left at
// the last argument consumed, or at the option itself when none was.
[[nodiscard]] int ParseOptionArguments(std::uint32_t parameter, int argc, char** argv, int* index) {
  if (parameter >= gTables->parameters.size()) return 1;
  const ParameterEntry& row = gTables->parameters[parameter];
  const bool required = (row.flags & kParameterRequired) != 0;
  const int next = *index;
  *index = next - 1;
  if (next >= argc) return required ? 1 : 0;

  const char* argument = argv[next];
  // An optional value gives way to a following option; a required one takes
  // the next argument whatever it looks like.
  const bool absent = !required && (row.flags & kParameterFreeText) != 0 && HasOptionPrefix(argument) &&
                      IsOptionName(argument) == 0;
  if (!absent && CheckArgumentValue(argument, parameter) == 0) {
    gState.parameter_seen[parameter] = true;
    gState.parameter_position[parameter] = next;
    *index = next;
  }
  return (required && !gState.parameter_seen[parameter]) ? 1 : 0;
}

[[nodiscard]] int FindSequence(std::uint32_t option_count, std::uint32_t* command_index) {
  const std::size_t last_option = gTables->options.size() - 2;
  int matches = 0;
  std::uint32_t found = 0;
  for (const SequenceEntry* entry = gTables->sequences; !IsLastSequence(*entry); ++entry) {
    std::uint32_t required = 0, required_seen = 0, seen = 0;
    for (const SequenceItem& item : SequenceItems(*entry)) {
      if (item.option > last_option) return 1;
      const bool item_seen = gState.option_seen[item.option];
      if ((item.flags & kItemRequired) != 0) {
        ++required;
        if (item_seen) ++required_seen;
      }
      if (item_seen) ++seen;
    }
    if (required_seen == required && seen == option_count) {
      ++matches;
      found = entry->command;
    }
  }
  if (matches != 1) return 1;
  *command_index = found;
  return 0;
}

[[nodiscard]] int ApplyValueDescriptor(const ValueDescriptor& record, const char* argument) {
  if (record.size == 0) return kErrInvalidSize;
  switch (record.kind & ~kValueContinues) {
    case kValueCopyText: {
      const std::size_t length = std::strlen(argument);
      if (length + 1 >= record.size) return kValueTooLong;
      return CopyBytes(record.destination, record.size, argument, length + 1) == 0 ? 0 : kErrMemCopy;
    }
    case kValueStoreConstant:
      // Never store wider than the destination.
      if (record.size >= 4) {
        const std::uint32_t value = record.constant;
        std::memcpy(record.destination, &value, sizeof value);
      } else if (record.size >= 2) {
        const auto value = static_cast<std::uint16_t>(record.constant);
        std::memcpy(record.destination, &value, sizeof value);
      } else {
        *static_cast<std::uint8_t*>(record.destination) = static_cast<std::uint8_t>(record.constant);
      }
      return 0;
    default:
      return 1;
  }
}

[[nodiscard]] int ApplySequenceActions(std::uint32_t command_index, char** argv) {
  const SequenceEntry* chosen = nullptr;
  std::size_t searched = 0;
  for (const SequenceEntry* entry = gTables->sequences; searched < kMaxSequenceSearch && !IsLastSequence(*entry);
       ++entry, ++searched) {
    if (entry->command == command_index) {
      chosen = entry;
      break;
    }
  }
  if (chosen == nullptr) return 1;

  for (const SequenceItem& item : SequenceItems(*chosen)) {
    if (!gState.option_seen[item.option]) continue;
    const OptionEntry& option = gTables->options[item.option];
    if (option.action != nullptr) {
      const int result = ApplyValueDescriptors(option.action, argv[gState.option_position[item.option]]);
      if (result != 0) return result;
    }
    if (option.parameter != 0 && option.parameter < gTables->parameters.size() &&
        gState.parameter_seen[option.parameter]) {
      const int result = ApplyValueDescriptors(gTables->parameters[option.parameter].values,
                                               argv[gState.parameter_position[option.parameter]]);
      if (result != 0) return result;
    }
  }
  return 0;
}

}  // namespace

int ApplyValueDescriptors(const ValueDescriptor* list, const char* argument) {
  if (list == nullptr || argument == nullptr) return 1;
  for (std::size_t i = 0; i == 0 || (list[i].kind & kValueContinues) != 0; ++i) {
    const int result = ApplyValueDescriptor(list[i], argument);
    if (result != 0) return result;
  }
  return 0;
}

const CommandLineTables* ActiveCommandLineTables() { return gTables; }

int MatchOptionName(std::string_view name, std::string_view text, bool ignore_case) {
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsNameSeparator(name[end])) ++end;
    if (end > start && EqualText(name.substr(start, end - start), text, ignore_case)) return 0;
    start = end + 1;
  }
  return 1;
}

void InitCommandLineEngine() {
  gTables = &kToolCommandLine;
  gState = {};
  gSettings = {};
}

std::uint32_t ParseCommandLine(int argc, char** argv, std::uint32_t* command_index) {
  std::uint32_t unused_index = 0;
  if (command_index == nullptr) command_index = &unused_index;
  *command_index = 0;
  if (gTables == nullptr) return 0;
  gState = {};
  if (argv == nullptr || argc < 1) argc = 1;

  // Special forms first: a lone help request, and the examples request.
  const int arguments = argc - 1;
  if (arguments == 1 && IsOneOf(argv[1], kHelpRequests)) {
    ShowHelp();
    return kParseValid | kParseHelpShown;
  }
  if (arguments >= 1 && IsOneOf(argv[1], kExamplesRequests) && (arguments == 1 || !HasOptionPrefix(argv[2]))) {
    // A name that names no option makes the command line invalid, though
    // the screen (with its error) was shown.
    return kParseExamplesShown | (ShowExamples(argc, argv) == 0 ? kParseValid : 0);
  }

  std::uint32_t options_given = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    int rows_matched = 0;
    int resume_after = i;
    if (HasOptionPrefix(argument) && argument[1] != '\0') {
      for (std::size_t row = 0; row < gTables->options.size(); ++row) {
        const OptionEntry& option = gTables->options[row];
        if (MatchOptionName(option.name, argument + 1, true) != 0) continue;
        if (option.parameter != 0) {
          int index = i + 1;
          if (ParseOptionArguments(option.parameter, argc, argv, &index) != 0) continue;
          resume_after = index;
        }
        gState.option_seen[row] = true;
        gState.option_position[row] = i;
        ++options_given;
        ++rows_matched;
      }
    }
    if (rows_matched != 1) {
      ShowHelp();
      return 0;
    }
    i = resume_after;
  }

  std::uint32_t found = 0;
  if (FindSequence(options_given, &found) != 0) {
    ShowHelp();
    return 0;
  }
  const int result = ApplySequenceActions(found, argv);
  if (result == kValueTooLong) return kParseValueRefused;
  if (result != 0) {
    ShowHelp();
    return 0;
  }
  *command_index = found;
  return kParseValid;
}
