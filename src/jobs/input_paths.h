#pragma once

// The paths a user hands over to be added (on the command line, dropped on the list, a folder
// picked to add): each made absolute and turned into the files it stands for. Only regular files
// are taken: a named pipe with a media name would keep whoever opens it waiting for a writer, and
// a socket or a device is no file to convert; such paths are said, never opened.

#include <functional>
#include <string>
#include <vector>

namespace corvell {

enum class TInputKind {
  File,    // stands for itself
  Folder,  // stands for the media files below it
  Other,   // exists but is neither (a named pipe, a socket, a device, a link that leads nowhere)
  Missing,
};

struct TInputPath {
  std::string Given;  // as it was handed over
  std::string Path;   // absolute, without "." and ".." parts
  TInputKind Kind = TInputKind::Missing;
  // The file itself, or the media files below the folder (recursively, in TPFTools::FindFiles'
  // order); empty for the others.
  std::vector<std::string> Files;
  // Below a folder: what has a media name but is no regular file, left out of Files.
  std::vector<std::string> NotFiles;
};

// In the order given. An empty text names nothing (it is not taken for the current folder).
std::vector<TInputPath> ExpandInputPaths(const std::vector<std::string>& paths);

// The same walk, handing each file to `found` as soon as it is found, in exactly the reverse of
// ExpandInputPaths' order (the last path's last file first): a long list can be shown while its
// folders are still walked. What it returns holds Files and NotFiles in ExpandInputPaths' order.
std::vector<TInputPath> WalkInputPathsBackwards(
    const std::vector<std::string>& paths, const std::function<void(const std::string&)>& found);

// What a path is that is there but is no regular file.
enum class TNotFileKind { NamedPipe, Socket, Device, Folder, DeadLink, Unknown };
// Asks the file system (links followed) without opening anything.
TNotFileKind NotFileKindOf(const std::string& path);

// What the kind is called, in the program's language ("命名管道" ...).
std::string NotFileKindText(TNotFileKind kind);

// The log line for a path that is left out because it is no regular file: it names the path and
// what it is.
std::string NotAFileLine(const std::string& path);

// The log lines for what the user handed over and is not added: paths that name nothing or no
// file or folder, and what the folders hold that has a media name but is no regular file. One
// line each, in the order given.
std::vector<std::string> LeftOutLines(const std::vector<TInputPath>& inputs);

}  // namespace corvell
