// The viewer's start-up options that need checking before the window opens.
#ifndef OPENDB_APP_START_OPTIONS_H_
#define OPENDB_APP_START_OPTIONS_H_

#include <string>
#include <string_view>

namespace app {

// Reads `value`, the argument of --codepage, into `*code_page`. Returns what
// is wrong with it, or empty text when it names a code page this system can
// convert: a code page it cannot would otherwise be read as Windows-1252
// without a word, and the user would see wrong letters.
std::string ReadCodePageOption(std::string_view value, int* code_page);

}  // namespace app

#endif  // OPENDB_APP_START_OPTIONS_H_
