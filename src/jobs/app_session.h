#pragma once

// What corvell keeps between its runs: the log file, the settings (the output folder the user
// chose, the window's place) and the saved list. The desktop program creates one session and
// hands it to its main window; corvell-cli and window tests that leave it out keep nothing.

#include <memory>
#include <string>

#include "jobs/app_settings.h"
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

  TAppSettings& Settings() { return *settings_; }

  // From now on every line of the adapter's log goes to the log file too; until Leave.
  void Join(TPfDataAdapter& adapter);
  void Leave(TPfDataAdapter& adapter);

  // Gives the adapter the output folder the user chose in an earlier run, when it still exists,
  // else `fallback`; from then on the folder the adapter is given is remembered. Returns the log
  // line for a remembered folder that has gone away (empty otherwise).
  std::string UseOutputDir(TPfDataAdapter& adapter, const std::string& fallback);

 private:
  TStatePaths paths_;
  std::unique_ptr<TLogFile> log_;
  std::unique_ptr<TAppSettings> settings_;
};

}  // namespace corvell
