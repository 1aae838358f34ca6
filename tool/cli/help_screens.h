// The help screen and the examples screen of the command line.
#pragma once

struct SequenceEntry;

// The usage line and one aligned line per described option.
void ShowHelp();
// Example command lines, or every accepted command line holding the option
// names that follow "-EXP" in the process's arguments. 0, or 47 when a name
// names no option (the error is printed).
[[nodiscard]] int ShowExamples(int argc, char** argv);
// One numbered usage line of an accepted command line.
void PrintSequenceLine(const SequenceEntry& entry, int number);
