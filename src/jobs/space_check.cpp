/*
 * Checks before a run whether the output folder's file system has room for the estimated outputs.
 * The need counts outputs not yet written, minus work kept in folders, plus one extra join. That
 * need is compared with the bytes statvfs reports as free. A log line results only when the need
 * is larger.
 */
#include "jobs/space_check.h"

#include <sys/statvfs.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>

#include "jobs/pf_tools.h"
#include "jobs/piece_work.h"

namespace corvell {

int64_t TSpaceNeed::Bytes() const {
  // Kept pieces already occupy disk, so they are subtracted, never below zero. For example,
  // Outputs 700, Kept 300 and Join 400 give 400 + 400 = 800.
  return std::max<int64_t>(0, Outputs - Kept) + Join;
}

int64_t FreeBytes(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return -1;
  // f_bavail counts blocks free to unprivileged writers, and f_frsize is the unit those blocks are
  // counted in.
  return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

std::map<std::string, int64_t> KeptBytes(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, int64_t> kept;
  for (const auto& [source, work] : WorkFolders(folder)) {
    std::error_code ec;
    // A work folder that cannot be opened ends the loop with nothing added.
    for (const fs::directory_entry& item : fs::directory_iterator(work, ec)) {
      std::error_code sizeError;
      const uintmax_t size = item.is_regular_file(sizeError) ? item.file_size(sizeError) : 0;
      // Entries that are not regular files add 0, and a file whose size fails is skipped.
      if (!sizeError) kept[source] += int64_t(size);
    }
  }
  return kept;
}

std::string SpaceShortage(const std::string& folder, const TSpaceNeed& need, int64_t free) {
  // A free value of -1 (unknown) never produces a warning.
  if (free < 0 || need.Bytes() <= free) return {};
  // FormatSize leaves sizes under a kilobyte empty.
  const auto size = [](int64_t bytes) {
    const std::string text = TPFTools::FormatSize(bytes);
    return QString::fromStdString(text.empty() ? std::to_string(bytes) + "B" : text);
  };
  QString line = QCoreApplication::translate("TConversionList",
                                             "***输出文件夹 %1 只有 %2 可用, 这些转换大约需要 %3")
                     .arg(QString::fromStdString(folder), size(free), size(need.Bytes()));
  if (need.Kept > 0) {
    line += QCoreApplication::translate("TConversionList", " (以前保留的段 %1 已算在内)")
                .arg(size(need.Kept));
  }
  return line.toStdString();
}

}  // namespace corvell
