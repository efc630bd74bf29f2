#pragma once

// What corvell keeps between its runs: the log file (and, below, the settings and the saved
// list). The desktop program creates one session and hands it to its main window; corvell-cli
// and window tests that leave it out keep nothing.

#include <memory>

#include "jobs/log_file.h"
#include "jobs/state_paths.h"

namespace corvell {

class TPfDataAdapter;

class TAppSession {
 public:
  // Creates the state folder when it is missing; without it the session keeps nothing.
  explicit TAppSession(TStatePaths paths);
  ~TAppSession();
  TAppSession(const TAppSession&) = delete;
  TAppSession& operator=(const TAppSession&) = delete;

  const TStatePaths& Paths() const { return paths_; }
  // Null when the log file cannot be written.
  TLogFile* LogFile() const { return log_.get(); }

  // From now on every line of the adapter's log goes to the log file too; until Leave.
  void Join(TPfDataAdapter& adapter);
  void Leave(TPfDataAdapter& adapter);

 private:
  TStatePaths paths_;
  std::unique_ptr<TLogFile> log_;
};

}  // namespace corvell
