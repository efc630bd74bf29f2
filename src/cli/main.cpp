// corvell-cli: converts files from a terminal through corvell's catalogue and engine.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/library_report.h"
#include "jobs/output_folder.h"
#include "jobs/process_limits.h"

int main(int argc, char** argv) {
  // Takes the C library's locale from the environment before any text is printed or converted.
  std::setlocale(LC_ALL, "");
  // Raised first, so every command below runs with the higher limit on open files.
  corvell::RaiseOpenFileLimit();
  namespace cli = corvell::cli;
  if (argc < 2) {
    // Not a request for help: a script that forgot its arguments must not take this for output.
    std::fputs(cli::Usage(corvell::DefaultOutputFolder()).c_str(), stderr);
    return 2;
  }
  // The program name is left out here; argv[0] is used separately to find the application folder.
  const std::vector<std::string> args(argv + 1, argv + argc);
  cli::TCliOptions options;
  std::string error;
  if (!cli::ParseCommandLine(args, options, error)) {
    std::fprintf(stderr, "corvell-cli: %s\nTry 'corvell-cli --help'.\n", error.c_str());
    return 2;
  }
  // Help exits 0 and the version report exits 1 when some library did not load; the other commands
  // return their own codes.
  switch (options.Command) {
    case cli::TCommand::Help:
      std::fputs(cli::Usage(corvell::DefaultOutputFolder()).c_str(), stdout);
      return 0;
    case cli::TCommand::Version: {
      std::printf("corvell-cli %s\n", CORVELL_VERSION);
      std::string report;
      const bool ok = corvell::LibraryReport(report);
      std::fputs(report.c_str(), stdout);
      return ok ? 0 : 1;
    }
    case cli::TCommand::ListProfiles:
      return cli::ListProfiles(cli::FindAppDir(argv[0]));
    case cli::TCommand::Info:
      return cli::ShowInfo(cli::FindAppDir(argv[0]), options.Inputs[0]);
    case cli::TCommand::Convert:
      return cli::Convert(options, cli::FindAppDir(argv[0]), argc, argv);
  }
  // Reached only for a command value outside the enumerators, and treated like a usage error.
  return 2;
}
