#include "jobs/app_session.h"

#include <unistd.h>

#include <utility>

#include "profiles/pf_data_adapter.h"

namespace corvell {

TAppSession::TAppSession(TStatePaths paths) : paths_(std::move(paths)) {
  if (MakeFolder(paths_.StateDir)) {
    log_ = std::make_unique<TLogFile>(paths_.LogFile());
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
  if (log_ && adapter.LogCopy() == log_.get()) adapter.SetLogCopy(nullptr);
}

}  // namespace corvell
