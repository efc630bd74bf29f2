#pragma once

// Where an output is written while its task runs, and how it gets its final name.
//
// A task writes into a hidden file beside its final name: "." + the final name's stem + ".part"
// + its extension (clip.avi_(new)_KQZD.mp4 is written as .clip.avi_(new)_KQZD.part.mp4). The
// extension stays last so that the container is still chosen by the name. A file manager does
// not show the hidden file, and a name is not handed out while its partial file exists, so no
// other task takes a final name that is still being written. When the task ends the file is
// renamed to its final name, without ever replacing a file that appeared there meanwhile.

#include <string>

namespace corvell {

// The partial name of an output (same folder).
std::string PartialOutputName(const std::string& finalName);

// True when `path` has the form of a partial output of a list entry: a hidden file whose stem
// holds "_(new)_" and ends with ".part". Only such files are removed after a crash, whatever a
// saved list names.
bool IsPartialOutputName(const std::string& path);

// Renames `from` to `to` unless `to` exists; false with the reason in `error`.
bool RenameNoReplace(const std::string& from, const std::string& to, std::string& error);

// Gives a written output its final name so that it survives a power cut: the file's data goes to
// the disk first, then it is renamed (never over a file that is there) and the folder that now
// holds the name goes to the disk too. False with the reason in `error`; the file keeps its old
// name unless the rename itself was done.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& error);

// fsync of a file, or of a folder (its names) with `folder`; false with the reason in `error`.
bool SyncPath(const std::string& path, bool folder, std::string& error);

// The size of a regular file (not followed through a link); -1 when there is none.
long long RegularFileSize(const std::string& path);

}  // namespace corvell
