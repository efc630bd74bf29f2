#include "jobs/input_paths.h"

#include <filesystem>
#include <system_error>

#include "jobs/pf_tools.h"

namespace corvell {

std::vector<TInputPath> ExpandInputPaths(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::vector<TInputPath> expanded;
  expanded.reserve(paths.size());
  for (const std::string& given : paths) {
    TInputPath& input = expanded.emplace_back();
    input.Given = given;
    if (given.empty()) continue;
    std::error_code ec;
    input.Path = fs::absolute(given, ec).lexically_normal().string();
    if (fs::is_directory(input.Path, ec)) {
      input.Kind = TInputKind::Folder;
      input.Files = TPFTools::FindFiles(input.Path, kMediaFileFilter);
    } else if (fs::is_regular_file(input.Path, ec)) {
      input.Kind = TInputKind::File;
      input.Files.push_back(input.Path);
    } else if (fs::exists(fs::symlink_status(input.Path, ec))) {
      input.Kind = TInputKind::Other;
    }
  }
  return expanded;
}

}  // namespace corvell
