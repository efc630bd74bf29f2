// corvell-cli: converts files from a terminal through corvell's catalogue and engine.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/library_report.h"

namespace {

const char kUsage[] =
    "Usage: corvell-cli [--version] [--help]\n"
    "  --version   show corvell's version and the media libraries it found\n"
    "  --help      show this help\n";

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("corvell-cli %s\n", CORVELL_VERSION);
    std::string report;
    bool ok = corvell::LibraryReport(report);
    std::fputs(report.c_str(), stdout);
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "corvell-cli: unknown option '%s'\n%s", argv[1], kUsage);
  return 2;
}
