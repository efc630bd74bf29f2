#include "jobs/output_folder.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "jobs/pf_tools.h"
#include "media/base/base_component.h"

namespace corvell {

namespace {

constexpr char kFolderName[] = "Video Converter";

}  // namespace

std::string DefaultOutputFolder() {
  const char* named = std::getenv("XDG_DOCUMENTS_DIR");
  std::string documents = named ? named : "";
  // Qt reads the desktop's own list of user folders, and falls back to ~/Documents.
  if (documents.empty()) {
    documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  }
  if (!documents.empty() && documents.back() == '/') documents.pop_back();
  return documents + "/" + kFolderName;
}

bool PrepareOutputFolder(const std::string& folder, std::string& reason) {
  namespace fs = std::filesystem;
  if (folder.empty()) {
    reason = std::strerror(ENOENT);
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (fs::exists(folder, ec)) {
      reason = std::strerror(ENOTDIR);
      return false;
    }
    fs::create_directories(folder, ec);
    // A name on the way that is a file is reported as "File exists", which names no cause.
    if (ec == std::errc::file_exists) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
      reason = std::strerror(ec.value());
      return false;
    }
  }
  // Writing a file into a folder needs its write and search rights, and a file system that is
  // not mounted read-only.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

namespace {

// The libraries' and the system's words for a full disk or an exhausted quota.
bool SaysFolderIsFull(const std::string& error) {
  static const char* const kSigns[] = {"Error number -28 ", "Error number -122 ",
                                       "No space left on device", "Disk quota exceeded"};
  for (const char* sign : kSigns) {
    if (error.find(sign) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string FailureInPlainWords(const std::string& error, const std::string& outputFile) {
  if (!SaysFolderIsFull(error) || outputFile.empty()) return NameSystemErrors(error);
  const std::string folder = std::filesystem::path(outputFile).parent_path().string();
  struct statvfs fs {};
  const QString left = ::statvfs(folder.c_str(), &fs) == 0
                           ? QString::fromStdString(
                                 TPFTools::FormatSize(int64_t(fs.f_bavail) * int64_t(fs.f_frsize)))
                           : QCoreApplication::translate("TOutputFolder", "未知");
  return QCoreApplication::translate("TOutputFolder",
                                     "输出文件目录 \"%1\" 已满 (剩余空间 %2), 转换失败")
      .arg(QString::fromStdString(folder), left)
      .toStdString();
}

std::string OutputFolderMessage(const std::string& folder, const std::string& reason) {
  return QCoreApplication::translate("TOutputFolder", "不能写入输出文件目录 \"%1\": %2")
      .arg(QString::fromStdString(folder), QString::fromStdString(reason))
      .toStdString();
}

}  // namespace corvell
