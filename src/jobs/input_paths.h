#pragma once

// The paths a user hands over to be added (on the command line, dropped on the list): each made
// absolute and turned into the files it stands for.

#include <string>
#include <vector>

namespace corvell {

enum class TInputKind {
  File,    // stands for itself
  Folder,  // stands for the media files below it
  Other,   // exists but is neither (a device, a socket, a link that leads nowhere)
  Missing,
};

struct TInputPath {
  std::string Given;  // as it was handed over
  std::string Path;   // absolute, without "." and ".." parts
  TInputKind Kind = TInputKind::Missing;
  // The file itself, or the media files below the folder (recursively, in TPFTools::FindFiles'
  // order); empty for the others.
  std::vector<std::string> Files;
};

// In the order given. An empty text names nothing (it is not taken for the current folder).
std::vector<TInputPath> ExpandInputPaths(const std::vector<std::string>& paths);

}  // namespace corvell
