/*
 * Decides what the desktop program was asked for from its arguments, before Qt starts.
 * ParseWindowCommand walks the arguments once. Plain arguments, a lone "-" and everything after
 * "--" become Paths. The known options set Kind or Verbose. Qt's own options are stepped over so
 * that Qt can take them later. Help, version and check-start are counted, and must stand alone
 * once the loop ends. WindowUsage and WindowVersion return the fixed texts printed for those two
 * commands.
 */
#include "app/window_command.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace corvell {

namespace {

// Qt's options that take a value, and those that stand alone. Qt accepts them with one dash or
// two and removes them from the arguments before the program sees them.
constexpr std::array<std::string_view, 14> kQtValueOptions = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "name",          "title"};
// Qt's stand-alone options, so no following argument is skipped for them.
constexpr std::array<std::string_view, 6> kQtFlagOptions = {"reverse", "widgetcount", "nograb",
                                                            "dograb",  "sync",        "visual"};

// Exact, case-sensitive comparison against every name in the list.
template <size_t N>
bool Among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The option's name without its dashes, and whether it is Qt's.
std::string_view QtName(std::string_view arg) {
  // The caller only passes arguments that begin with "-", so at least one dash is there to drop;
  // "--style" and "-style" both give "style".
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
  // An inline value is cut off, so "-style=fusion" is looked up as "style".
  if (const size_t equals = arg.find('='); equals != std::string_view::npos) {
    arg = arg.substr(0, equals);
  }
  return arg;
}

}  // namespace

TWindowCommand ParseWindowCommand(const std::vector<std::string>& args) {
  TWindowCommand command;
  // Counted rather than flagged, so that two of these commands together can be refused after the
  // loop.
  int asked = 0;  // --help, --version and --check-start each stand alone
  // Turned off by "--"; from then on every argument, even "--help", is a path.
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a path, not an option.
    if (!options || arg == "-" || !arg.starts_with("-")) {
      command.Paths.push_back(arg);
      continue;
    }
    // The "--" itself is not kept as a path.
    if (arg == "--") {
      options = false;
    } else if (arg == "--help" || arg == "-h") {
      command.Kind = TWindowCommand::TKind::Help;
      ++asked;
    } else if (arg == "--version") {
      command.Kind = TWindowCommand::TKind::Version;
      ++asked;
    } else if (arg == "--verbose") {
      command.Verbose = true;
    } else if (arg == "--check-start") {
      command.Kind = TWindowCommand::TKind::CheckStart;
      ++asked;
    } else if (const std::string_view name = QtName(arg); Among(kQtValueOptions, name)) {
      // The value follows unless it was given as -name=value.
      if (arg.find('=') == std::string::npos) ++i;
    } else if (!Among(kQtFlagOptions, name)) {
      // Returns at once: later arguments are not read, and the stand-alone check below is skipped.
      command.Kind = TWindowCommand::TKind::Error;
      command.Error = "unknown option " + arg;
      return command;
    }
  }
  // For example "--help clip.mp4" has one command and a path, and "--version --check-start" has
  // two commands; both become errors.
  if (asked > 1 || (asked == 1 && !command.Paths.empty())) {
    command.Kind = TWindowCommand::TKind::Error;
    command.Error = "--help, --version and --check-start go alone";
  }
  return command;
}

// A constant text; nothing in it depends on the arguments or the environment.
std::string WindowUsage() {
  return "Usage: corvell [--verbose] [FILE | FOLDER]...\n"
         "       corvell --check-start\n"
         "       corvell --help | --version\n"
         "\n"
         "The desktop video converter. Files named here are added to the conversion list when\n"
         "the main window comes up; a folder adds its media files, its subfolders' included.\n"
         "\n"
         "  --check-start   build the main window without showing it, print where the profile\n"
         "                  catalogue came from and how many profiles it holds, and end\n"
         "                  (status 0 when the catalogue was read)\n"
         "  --verbose       the media libraries' own lines in the log too (for finding faults)\n"
         "  --help          show this text and end\n"
         "  --version       show corvell's version and end\n"
         "  --              what follows is a file or folder, even when it begins with \"-\"\n"
         "\n"
         "Qt's own options (-platform NAME, -style NAME, ...) are taken by Qt.\n"
         "H.264 outputs keep the entry's own frame rate (30 when its profile leaves it open).\n"
         "\n"
         "Environment:\n"
         "  LC_ALL, LC_MESSAGES, LANG  the windows' language: English on an English desktop,\n"
         "                  Chinese otherwise\n"
         "  XDG_DOCUMENTS_DIR  the documents folder, which holds the default output folder\n"
         "                  \"Video Converter\"; unset, the desktop's user-dirs.dirs names it,\n"
         "                  else $HOME/Documents\n"
         "  XDG_STATE_HOME  holds corvell/ with the log file corvell.log and the saved list\n"
         "                  (default $HOME/.local/state)\n"
         "  XDG_CONFIG_HOME holds corvell/ with the settings (default $HOME/.config)\n"
         "  DBUS_SESSION_BUS_ADDRESS  the session bus of the desktop's notifications\n"
         "  QT_QPA_PLATFORM Qt's window system plug-in, e.g. offscreen to run without a display\n"
         "\n"
         "Exit status: 0 done; 1 --check-start found no catalogue; 2 bad arguments.\n";
}

// The version follows the program's name and ends with a newline, as the header promises.
std::string WindowVersion() {
  return std::string("corvell ") + CORVELL_VERSION + "\n";
}

}  // namespace corvell
