// Small console routines: case folding, trimming and the yes/no question.
#include <cctype>
#include <cstring>

#include "console/messages.h"
#include "console/output.h"
#include "os/console.h"

int LowerCaseString(char* text) {
  if (text == nullptr || *text == '\0') return 2;
  for (; *text != '\0'; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
  return 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

char* TrimSpaces(char* text) {
  if (text == nullptr || *text == '\0') return text;
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0 || c == ' '; };
  for (std::size_t last = std::strlen(text) - 1; last > 0 && blank(text[last]); --last) text[last] = '\0';
  if (*text == '\0') return text;
  while (blank(*text)) ++text;
  return text;
}

int AskYesNo(std::uint8_t* answer, std::uint32_t auto_yes) {
  if (answer == nullptr) return 2;
  if (auto_yes != 0) {
    PrintMessage(kLevelNormal, "Y \n");
    *answer = 1;
    PrintMessage(kLevelNormal, "\n");
    return 0;
  }
  for (;;) {
    PrintMessage(kLevelWarning, "%s Y/<N> or q to quit : ", "Do you want to truncate the data and continue?");
    char reply[6] = {};
    int count = 0;
    int c = 0;
    while (count < 5) {
      c = os::getchar();
      if (c == os::EOF_CHAR) break;
      reply[count++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    // The input ended without an answer: nothing more can be asked, so quit.
    if (c == os::EOF_CHAR && (count == 0 || reply[count - 1] != '\n')) {
      *answer = 3;
      break;
    }
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(reply[0])));
    if (first == '\r' || first == '\n') {
      *answer = 2;
      break;
    }
    if (count >= 2 && reply[1] == '\n' && (first == 'y' || first == 'n' || first == 'q')) {
      *answer = first == 'y' ? 1 : first == 'n' ? 2 : 3;
      break;
    }
    PrintMessage(kLevelWarning, "%s", GetMessageText(kErrInvalidResponse));
    if (count == 5 && reply[4] != '\n') {
      // Drop the rest of an overlong line.
      do {
        c = os::getchar();
      } while (c != '\n' && c != os::EOF_CHAR);
    }
  }
  PrintMessage(kLevelNormal, "\n");
  return 0;
}
