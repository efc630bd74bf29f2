/*
 * Holds one run's lasting state: a settings file opened at construction, and a log file kept only
 * when the state folder exists and the file opens. Join hands that log to the adapter as its log
 * copy, and UseOutputDir picks the starting output folder and installs a callback that writes each
 * later folder change into the settings. Both point into the session, so Leave clears them from
 * the adapter.
 */
#include "jobs/app_session.h"

#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <system_error>
#include <utility>

#include "profiles/pf_data_adapter.h"

namespace corvell {

TAppSession::TAppSession(TStatePaths paths)
    : paths_(std::move(paths)),
      settings_(std::make_unique<TAppSettings>(QString::fromStdString(paths_.SettingsFile()))) {
  if (MakeFolder(paths_.StateDir)) {
    log_ = std::make_unique<TLogFile>(paths_.LogFile());
    // A log that did not open is dropped, so LogFile() returns null rather than a file that takes
    // no lines.
    if (!log_->IsOpen()) log_.reset();
  }
}

TAppSession::~TAppSession() = default;

void TAppSession::Join(TPfDataAdapter& adapter) {
  if (!log_) return;
  // Marks where this run's lines begin; the log box does not show it.
  log_->AppendLine("==== corvell started (process " + std::to_string(::getpid()) + ") ====");
  adapter.SetLogCopy(log_.get());
}

void TAppSession::Leave(TPfDataAdapter& adapter) {
  // Only detaches the log this session attached; a log copy set by anything else stays in place.
  if (log_ && adapter.LogCopy() == log_.get()) adapter.SetLogCopy(nullptr);
  adapter.OnOutputDirChanged = nullptr;
}

std::string TAppSession::UseOutputDir(TPfDataAdapter& adapter, const std::string& fallback) {
  const std::string remembered = settings_->OutputDir();
  std::error_code ec;
  std::string message;
  // With an error_code, is_directory reports false instead of throwing for a path it cannot read.
  if (!remembered.empty() && std::filesystem::is_directory(remembered, ec)) {
    adapter.SetOutputDir(remembered);
  } else {
    // The folder stays remembered: a drive that is not mounted now may be there next time.
    if (!remembered.empty()) {
      message =
          QCoreApplication::translate("TAppSession", "上次选择的输出文件目录 %1 不存在, 改用 %2")
              .arg(QString::fromStdString(remembered), QString::fromStdString(fallback))
              .toStdString();
    }
    adapter.SetOutputDir(fallback);
  }
  // Captures this, so the callback must be cleared by Leave before the session is destroyed.
  adapter.OnOutputDirChanged = [this](const std::string& folder) {
    settings_->SetOutputDir(folder);
  };
  return message;
}

}  // namespace corvell
