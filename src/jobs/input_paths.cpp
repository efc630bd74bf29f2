/*
 * Turns paths handed over by the user into TInputPath records. Classified looks at each path once
 * and sorts it into file, folder, other or missing; the two walks then fill Files from that, a
 * folder's through TPFTools, with media names that are no regular file set aside in NotFiles.
 * WalkInputPathsBackwards visits the paths from last to first, so its callback sees files in
 * reverse row order, then restores forward order in what it returns. The remaining functions name
 * what a left-out path is and build one translated log line per path that was not taken.
 */
#include "jobs/input_paths.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "jobs/pf_tools.h"

namespace corvell {

namespace {

// What the path is, made absolute; the files are still to be found. One look at the file system
// (two for what is not there or is no file or folder): a long list of files named one by one is
// made of these.
TInputPath Classified(const std::string& given) {
  namespace fs = std::filesystem;
  TInputPath input;
  input.Given = given;
  // An empty text stays Missing with an empty Path, so LeftOutLines passes over it in silence.
  if (given.empty()) return input;
  std::error_code ec;
  // The error-code overloads keep a failed look from throwing; status follows links, so a link to
  // a folder or regular file is classified by its target.
  input.Path = fs::absolute(given, ec).lexically_normal().string();
  const fs::file_status status = fs::status(input.Path, ec);
  if (fs::is_directory(status)) {
    input.Kind = TInputKind::Folder;
  } else if (fs::is_regular_file(status)) {
    input.Kind = TInputKind::File;
  } else if (fs::exists(fs::symlink_status(input.Path, ec))) {
    input.Kind = TInputKind::Other;
  }
  return input;
}

}  // namespace

std::vector<TInputPath> ExpandInputPaths(const std::vector<std::string>& paths) {
  std::vector<TInputPath> expanded;
  expanded.reserve(paths.size());
  for (const std::string& given : paths) {
    TInputPath& input = expanded.emplace_back(Classified(given));
    if (input.Kind == TInputKind::Folder) {
      input.Files = TPFTools::FindFiles(input.Path, kMediaFileFilter, &input.NotFiles);
    } else if (input.Kind == TInputKind::File) {
      input.Files.push_back(input.Path);
    }
  }
  return expanded;
}

std::vector<TInputPath> WalkInputPathsBackwards(
    const std::vector<std::string>& paths, const std::function<void(const std::string&)>& found) {
  // Sized up front and never resized, so the reference to an element that the callback below holds
  // stays valid for the whole walk.
  std::vector<TInputPath> walked(paths.size());
  // Each path is looked at when its turn comes, so that the files of the last ones are handed
  // over before the first ones are looked at.
  for (size_t i = paths.size(); i-- > 0;) {
    TInputPath& input = walked[i] = Classified(paths[i]);
    if (input.Kind == TInputKind::File) {
      found(input.Path);
      input.Files.push_back(input.Path);
    } else if (input.Kind == TInputKind::Folder) {
      TPFTools::FindFilesBackwards(
          input.Path, kMediaFileFilter,
          [&](std::string file) {
            found(file);
            input.Files.push_back(std::move(file));
          },
          &input.NotFiles);
      // FindFilesBackwards hands files over last first; turning both lists around gives the order
      // ExpandInputPaths would hold.
      std::reverse(input.Files.begin(), input.Files.end());
      std::reverse(input.NotFiles.begin(), input.NotFiles.end());
    }
  }
  return walked;
}

TNotFileKind NotFileKindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // stat follows links: when it fails but lstat succeeds, the link itself is there and its
    // target is not.
    return ::lstat(path.c_str(), &st) == 0 ? TNotFileKind::DeadLink : TNotFileKind::Unknown;
  }
  if (S_ISFIFO(st.st_mode)) return TNotFileKind::NamedPipe;
  if (S_ISSOCK(st.st_mode)) return TNotFileKind::Socket;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return TNotFileKind::Device;
  if (S_ISDIR(st.st_mode)) return TNotFileKind::Folder;
  // A regular file, or any other type not tested above, also ends up here.
  return TNotFileKind::Unknown;
}

std::string NotFileKindText(TNotFileKind kind) {
  const char* what = "";
  switch (kind) {
    case TNotFileKind::NamedPipe:
      what = QT_TRANSLATE_NOOP("TInputPaths", "命名管道");
      break;
    case TNotFileKind::Socket:
      what = QT_TRANSLATE_NOOP("TInputPaths", "套接字");
      break;
    case TNotFileKind::Device:
      what = QT_TRANSLATE_NOOP("TInputPaths", "设备");
      break;
    case TNotFileKind::Folder:
      what = QT_TRANSLATE_NOOP("TInputPaths", "文件夹");
      break;
    case TNotFileKind::DeadLink:
      what = QT_TRANSLATE_NOOP("TInputPaths", "指向不存在文件的链接");
      break;
    case TNotFileKind::Unknown:
      what = QT_TRANSLATE_NOOP("TInputPaths", "未知类型");
      break;
  }
  // QT_TRANSLATE_NOOP only marks the texts for extraction; the lookup in the same context is done
  // here, at run time.
  return QCoreApplication::translate("TInputPaths", what).toStdString();
}

std::string NotAFileLine(const std::string& path) {
  return QCoreApplication::translate("TInputPaths", "***%1: 不是普通文件 (%2), 已略去")
      .arg(QString::fromStdString(path),
           QString::fromStdString(NotFileKindText(NotFileKindOf(path))))
      .toStdString();
}

std::vector<std::string> LeftOutLines(const std::vector<TInputPath>& inputs) {
  std::vector<std::string> lines;
  for (const TInputPath& input : inputs) {
    if (input.Kind == TInputKind::Other) lines.push_back(NotAFileLine(input.Path));
    // Names the path as it was typed rather than the absolute one, and skips an empty text.
    if (input.Kind == TInputKind::Missing && !input.Given.empty()) {
      lines.push_back(QCoreApplication::translate("TInputPaths", "***%1: 文件或文件夹不存在")
                          .arg(QString::fromStdString(input.Given))
                          .toStdString());
    }
    for (const std::string& path : input.NotFiles) lines.push_back(NotAFileLine(path));
  }
  return lines;
}

}  // namespace corvell
