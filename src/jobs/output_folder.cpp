#include "jobs/output_folder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

std::string OutputFolderMessage(const std::string& folder, const std::string& reason) {
  return QCoreApplication::translate("TOutputFolder", "不能写入输出文件目录 \"%1\": %2")
      .arg(QString::fromStdString(folder), QString::fromStdString(reason))
      .toStdString();
}

}  // namespace corvell
