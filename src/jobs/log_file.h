#pragma once

// The log kept in a file: every line the log box shows, with the date and time it was written,
// so that a user can send it when something went wrong. The file stays under a size limit: when
// a line would take it past the limit, it becomes NAME.1 (replacing the previous one) and a new
// file starts, so the two together hold at most twice the limit.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "profiles/pf_data_adapter.h"

namespace corvell {

class TLogFile : public TLogSink {
 public:
  static constexpr int64_t kDefaultLimit = 2 * 1024 * 1024;

  // Opens (or creates) the file for appending; its folder must exist. Without a file nothing is
  // written, and nothing fails.
  explicit TLogFile(std::string path, int64_t limit = kDefaultLimit);
  ~TLogFile() override;
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  const std::string& Path() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }

  // One line (a text of several lines gives one dated line each).
  void AppendLine(const std::string& text) override;
  // The log box starts over with this text; the file keeps what it holds and adds the text.
  void SetText(const std::string& text) override;

  // The time written before each line; the clock tests set.
  std::function<std::time_t()> Now = [] { return std::time(nullptr); };

 private:
  void Open();
  void Write(const std::string& dated);

  std::string path_;
  int64_t limit_;
  int fd_ = -1;
  int64_t size_ = 0;
};

}  // namespace corvell
