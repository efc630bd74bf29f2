#include "jobs/input_paths.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "jobs/pf_tools.h"

namespace corvell {

namespace {

// What each path is, made absolute; the files are still to be found.
std::vector<TInputPath> Classified(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::vector<TInputPath> classified;
  classified.reserve(paths.size());
  for (const std::string& given : paths) {
    TInputPath& input = classified.emplace_back();
    input.Given = given;
    if (given.empty()) continue;
    std::error_code ec;
    input.Path = fs::absolute(given, ec).lexically_normal().string();
    if (fs::is_directory(input.Path, ec)) {
      input.Kind = TInputKind::Folder;
    } else if (fs::is_regular_file(input.Path, ec)) {
      input.Kind = TInputKind::File;
    } else if (fs::exists(fs::symlink_status(input.Path, ec))) {
      input.Kind = TInputKind::Other;
    }
  }
  return classified;
}

}  // namespace

std::vector<TInputPath> ExpandInputPaths(const std::vector<std::string>& paths) {
  std::vector<TInputPath> expanded = Classified(paths);
  for (TInputPath& input : expanded) {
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
  std::vector<TInputPath> walked = Classified(paths);
  for (auto input = walked.rbegin(); input != walked.rend(); ++input) {
    if (input->Kind == TInputKind::File) {
      found(input->Path);
      input->Files.push_back(input->Path);
    } else if (input->Kind == TInputKind::Folder) {
      TPFTools::FindFilesBackwards(
          input->Path, kMediaFileFilter,
          [&](std::string file) {
            found(file);
            input->Files.push_back(std::move(file));
          },
          &input->NotFiles);
      std::reverse(input->Files.begin(), input->Files.end());
      std::reverse(input->NotFiles.begin(), input->NotFiles.end());
    }
  }
  return walked;
}

TNotFileKind NotFileKindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return ::lstat(path.c_str(), &st) == 0 ? TNotFileKind::DeadLink : TNotFileKind::Unknown;
  }
  if (S_ISFIFO(st.st_mode)) return TNotFileKind::NamedPipe;
  if (S_ISSOCK(st.st_mode)) return TNotFileKind::Socket;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return TNotFileKind::Device;
  if (S_ISDIR(st.st_mode)) return TNotFileKind::Folder;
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
