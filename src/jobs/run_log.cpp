/*
 * Turns the conversion list's task events into log lines written through the adapter. The
 * constructor wraps the list's handlers so each event runs the earlier handler first and then
 * logs. StartLine stores a start time by row key, and EndLine takes it back out to report the time
 * taken. Program start and end lines carry the wall-clock date instead.
 */
#include "jobs/run_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <filesystem>
#include <system_error>

#include "jobs/conversion_list.h"
#include "jobs/list_item.h"
#include "jobs/pf_tools.h"
#include "jobs/preview_slider.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

namespace {

QString FileNameOf(const std::string& path) {
  return QString::fromStdString(std::filesystem::path(path).filename().string());
}

QString Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

// The earlier handler is copied into the lambda before it is replaced, so stacked handlers all
// still run; `this` is captured, hence the lifetime rule in the header.
TRunLog::TRunLog(TConversionList& list, TPfDataAdapter& adapter) : adapter_(adapter) {
  auto added = list.OnTaskAdded;
  list.OnTaskAdded = [this, added](TListItem& row, int taskIndex, const std::string& output) {
    if (added) added(row, taskIndex, output);
    adapter_.Log(StartLine(row, output));
  };
  auto ended = list.OnRowEnded;
  list.OnRowEnded = [this, ended](TListItem& row, const TTaskEnd& end) {
    if (ended) ended(row, end);
    adapter_.Log(EndLine(row, end));
  };
}

std::string TRunLog::StartLine(const TListItem& row, const std::string& outputFile) {
  // Inside the class, Now finds the member clock, not the date-text helper above; a second start
  // for the same key overwrites the first.
  started_[row.Key()] = Now();
  return QCoreApplication::translate("TRunLog", "%1: 开始转换, 输出文件 %2")
      .arg(QString::fromStdString(row.Info().FileName), FileNameOf(outputFile))
      .toStdString();
}

std::string TRunLog::EndLine(const TListItem& row, const TTaskEnd& end) {
  QString taken = QStringLiteral("?");
  // An end with no recorded start, or a second end, shows "?" for the time taken; erasing keeps
  // the map from growing across runs.
  if (const auto it = started_.find(row.Key()); it != started_.end()) {
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(Now() - it->second);
    taken = QString::fromStdString(PreviewTimeText(micro.count()));
    started_.erase(it);
  }
  const QString name = QString::fromStdString(row.Info().FileName);
  // Finished is checked before Failed, and an end that is neither is logged as stopped.
  if (end.Finished) {
    std::error_code ec;
    // The error_code form keeps a missing output from throwing; its size then shows as "?".
    const auto size = std::filesystem::file_size(row.OutputFile(), ec);
    const QString duration = end.ConvertedDuration >= 0
                                 ? QString::fromStdString(PreviewTimeText(end.ConvertedDuration))
                                 : QStringLiteral("?");
    return QCoreApplication::translate("TRunLog",
                                       "%1: 转换完成, 输出文件 %2 (时长 %3, 大小 %4, 用时 %5)")
        .arg(name, FileNameOf(row.OutputFile()), duration,
             ec ? QStringLiteral("?") : QString::fromStdString(TPFTools::FormatSize(int64_t(size))),
             taken)
        .toStdString();
  }
  if (end.Failed) {
    return QCoreApplication::translate("TRunLog", "***%1: 转换失败: %2")
        .arg(name, QString::fromStdString(end.ErrorMessage))
        .toStdString();
  }
  return QCoreApplication::translate("TRunLog", "%1: 已终止 (用时 %2)")
      .arg(name, taken)
      .toStdString();
}

std::string ProgramStartLine(const std::string& version) {
  return QCoreApplication::translate("TRunLog", "corvell %1 启动, %2")
      .arg(QString::fromStdString(version), Now())
      .toStdString();
}

std::string ProgramEndLine(const std::string& version) {
  return QCoreApplication::translate("TRunLog", "corvell %1 结束, %2")
      .arg(QString::fromStdString(version), Now())
      .toStdString();
}

}  // namespace corvell
