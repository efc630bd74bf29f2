#pragma once

// What the desktop program was asked for on its command line, decided before Qt starts: the
// help and version texts need no display, and a mistyped option must not open a window.

#include <string>
#include <vector>

namespace corvell {

struct TWindowCommand {
  enum class TKind {
    Window,      // open the main window with Paths added
    CheckStart,  // build the main window, report its catalogue and end
    Help,
    Version,
    Error,  // Error says what was wrong; the program ends with status 2
  };
  TKind Kind = TKind::Window;
  std::vector<std::string> Paths;
  bool Verbose = false;  // the libraries' own lines in the log
  std::string Error;
};

// `args` without the program's name. Qt's own options (-platform NAME, --style NAME, ...) are
// left for Qt; "--" ends the options, so that a file may begin with "-".
TWindowCommand ParseWindowCommand(const std::vector<std::string>& args);

// The text of --help, ending with a newline.
std::string WindowUsage();
// The text of --version, ending with a newline.
std::string WindowVersion();

}  // namespace corvell
