// The help and examples screens, generated from the command-line tables.
#include "cli/help_screens.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/option_tables.h"
#include "console/messages.h"
#include "console/output.h"

namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kSequenceIndent = 5;  // width of " %2d. "

bool IsDescribed(const OptionEntry& option) {
  return option.description != nullptr && option.description[0] != '\0' &&
         (option.visible == nullptr || option.visible() != 0);
}

// Rows 1 to n-2: the options between the two sentinels.
std::span<const OptionEntry> OptionRows(const CommandLineTables& tables) {
  return tables.options.subspan(1, tables.options.size() - 2);
}

const ParameterEntry* ParameterOf(const CommandLineTables& tables, const OptionEntry& option) {
  if (option.parameter == 0 || option.parameter >= tables.parameters.size()) return nullptr;
  return &tables.parameters[option.parameter];
}

std::size_t LabelLength(const ParameterEntry* parameter) {
  return parameter == nullptr ? 0 : std::strlen(parameter->label);
}

void PrintTextList(const char* const* texts) {
  for (; texts != nullptr && (*texts)[0] != '\0'; ++texts) PrintMessage(kLevelNormal, "%s", *texts);
}

// The widest option with its label, plus 3; hidden options count too.
std::size_t HelpColumnWidth(const CommandLineTables& tables) {
  std::size_t width = 0;
  for (const OptionEntry& option : OptionRows(tables)) {
    width = std::max(width, std::strlen(option.name) + LabelLength(ParameterOf(tables, option)) + 3);
  }
  return width;
}

// The option row (1 to n-2) that the text names, or 0.
std::uint32_t FindOptionRow(const CommandLineTables& tables, const char* text) {
  for (std::uint32_t row = 1; row + 1 < tables.options.size(); ++row) {
    if (MatchOptionName(tables.options[row].name, text, true) == 0) return row;
  }
  return 0;
}

bool IsListed(const CommandLineTables& tables, const SequenceEntry& entry, const std::vector<std::uint32_t>& named) {
  const std::span<const SequenceItem> items = SequenceItems(entry);
  for (const std::uint32_t option : named) {
    const bool present =
        std::any_of(items.begin(), items.end(), [option](const SequenceItem& item) { return item.option == option; });
    if (!present || !IsDescribed(tables.options[option])) return false;
  }
  for (const SequenceItem& item : items) {
    if (item.option >= tables.options.size()) return false;
    if ((item.flags & kItemRequired) != 0 && !IsDescribed(tables.options[item.option])) return false;
  }
  return true;
}

void ShowExampleList(const CommandLineTables& tables) {
  PrintMessage(kLevelNormal, " Below are examples of common command-line input:\n");
  PrintTextList(tables.examples);
  PrintMessage(kLevelNormal, "\n Using -EXP followed by parameters (without - or / prefix) will display\n");
  PrintMessage(kLevelNormal, " all supported command-line sequences with the parameters given. \n");
}

[[nodiscard]] int ShowSequencesFor(const CommandLineTables& tables, int argc, char** argv) {
  PrintMessage(kLevelNormal, "\n");
  std::vector<std::uint32_t> named;
  for (int i = 2; i < argc; ++i) {
    const std::uint32_t row = FindOptionRow(tables, argv[i]);
    if (row == 0) {
      PrintMessage(kLevelError, "\nError %d: ", kErrNotAnOption);
      PrintMessage(kLevelError, GetMessageText(kErrNotAnOption), argv[i]);
      return kErrNotAnOption;
    }
    named.push_back(row);
  }

  int listed = 0;
  for (const SequenceEntry* entry = tables.sequences; !IsLastSequence(*entry); ++entry) {
    if (!IsListed(tables, *entry, named)) continue;
    if (listed == 0) {
      PrintMessage(kLevelNormal, " The parameters provided are supported in the following command-line sequences:\n\n");
    }
    PrintSequenceLine(*entry, ++listed);
  }
  if (listed == 0) {
    PrintMessage(kLevelNormal, " There are no valid command-line sequences with the parameters provided.\n");
  } else {
    PrintMessage(kLevelNormal, "\n Using -EXP without any additional input will display examples of \n common command-line input.\n");
  }
  return 0;
}

}  // namespace

void ShowHelp() {
  const CommandLineTables* tables = ActiveCommandLineTables();
  if (tables == nullptr) return;
  SetPaging(1);
  PrintTextList(tables->help_headers);

  PrintMessage(kLevelNormal, "%s ", tables->program_name);
  const std::size_t indent_width = std::strlen(tables->program_name) + 1;
  const std::size_t column_width = HelpColumnWidth(*tables);
  const std::string indent(std::min(column_width, indent_width), ' ');

  // The usage line. The wrap test counts the indent twice; kept as the
  // screen has always been laid out.
  std::size_t column = indent_width;
  for (const OptionEntry& option : OptionRows(*tables)) {
    if (!IsDescribed(option)) continue;
    const std::size_t name_length = std::strlen(option.name);
    if (name_length + 4 + column + indent_width >= kLineWidth) {
      PrintMessage(kLevelNormal, "\n%s", indent.c_str());
      column = indent_width;
    } else {
      column += name_length + 4;
    }
    PrintMessage(kLevelNormal, "[-%s] ", option.name);
  }
  PrintMessage(kLevelNormal, "\n\n");

  // One line per option, descriptions aligned after column_width - 1 characters.
  for (const OptionEntry& option : OptionRows(*tables)) {
    if (!IsDescribed(option)) continue;
    std::string line = "-";
    line += option.name;
    const ParameterEntry* parameter = ParameterOf(*tables, option);
    if (LabelLength(parameter) != 0) {
      line += parameter->label;
      line += ' ';
    }
    if (line.size() < column_width - 1) line.append(column_width - 1 - line.size(), ' ');
    line += option.description;
    line += " \n";
    PrintMessage(kLevelNormal, "%s", line.c_str());
  }

  PrintTextList(tables->help_notes);
  SetPaging(0);
}

int ShowExamples(int argc, char** argv) {
  const CommandLineTables* tables = ActiveCommandLineTables();
  if (tables == nullptr) return kErrInternal;
  SetPaging(1);
  int result = 0;
  if (argc <= 2) {
    ShowExampleList(*tables);
  } else {
    result = ShowSequencesFor(*tables, argc, argv);
  }
  SetPaging(0);
  return result;
}

void PrintSequenceLine(const SequenceEntry& entry, int number) {
  const CommandLineTables* tables = ActiveCommandLineTables();
  if (tables == nullptr) return;
  PrintMessage(kLevelNormal, " %2d. ", number);
  std::size_t column = kSequenceIndent;
  for (const SequenceItem& item : SequenceItems(entry)) {
    if (item.option >= tables->options.size()) continue;
    const OptionEntry& option = tables->options[item.option];
    if (!IsDescribed(option)) continue;
    const bool optional = (item.flags & kItemRequired) == 0;
    const ParameterEntry* parameter = ParameterOf(*tables, option);
    const bool optional_parameter = parameter != nullptr && (parameter->flags & kParameterRequired) == 0;

    const std::size_t width = std::strlen(option.name) + column + 2 + (optional ? 2 : 0) + LabelLength(parameter) +
                              (optional_parameter ? 2 : 0);
    if (width >= kLineWidth) {
      PrintMessage(kLevelNormal, "\n     ");
      column = kSequenceIndent;
    } else {
      column = width;
    }
    PrintMessage(kLevelNormal, "%s%s%s%s%s%s ", optional ? "[" : "", option.name, optional_parameter ? "[" : "",
                 parameter != nullptr ? parameter->label : "", optional_parameter ? "]" : "", optional ? "]" : "");
  }
  PrintMessage(kLevelNormal, "\n");
}
