#pragma once

// The lines a person reads in the log about each entry of a run: when it starts converting, and
// when it finishes (the output's name, its duration and size, the time taken), fails (why, in
// plain words, with the file's name) or is stopped. Bound to the list's task events, written
// through the adapter's log.

#include <chrono>
#include <functional>
#include <string>
#include <unordered_map>

namespace corvell {

class TConversionList;
class TListItem;
class TPfDataAdapter;
struct TTaskEnd;

class TRunLog {
 public:
  using TClock = std::chrono::steady_clock;

  // Adds its handling to the list's OnTaskAdded and OnRowEnded, after what they did before. The
  // log must outlive the list's events: its owner drops the list first.
  TRunLog(TConversionList& list, TPfDataAdapter& adapter);

  // The clock the time taken is measured with; tests set it.
  std::function<TClock::time_point()> Now = [] { return TClock::now(); };

  // The lines, for the list's events.
  std::string StartLine(const TListItem& row, const std::string& outputFile);
  std::string EndLine(const TListItem& row, const TTaskEnd& end);

 private:
  TPfDataAdapter& adapter_;
  std::unordered_map<std::string, TClock::time_point> started_;  // by row key
};

// The program's first and last lines, dated: "corvell VERSION 启动, YYYY-MM-DD hh:mm:ss".
std::string ProgramStartLine(const std::string& version);
std::string ProgramEndLine(const std::string& version);

}  // namespace corvell
