// Shared helpers of the probe tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"

namespace corvell::test {

inline void LoadMediaLibraries() {
  ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
}

// The text after `key` up to the next CR LF, as the conversion list reads the report; empty
// when the key or the line end is missing.
inline std::string ReportValue(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return {};
  const size_t from = at + key.size();
  const size_t end = text.find("\r\n", from);
  return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// Items of a line separated by commas and blanks (a run of blanks around one comma is one
// separator), the way the conversion list splits the video line.
inline std::vector<std::string> SplitItems(const std::string& line) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ',' && line[j] != ' ') ++j;
    items.push_back(line.substr(i, j - i));
    while (j < line.size() && line[j] == ' ') ++j;
    if (j < line.size() && line[j] == ',') ++j;
    i = j;
  }
  return items;
}

// The frame size as the conversion list takes it: the third item after ": Video: ".
inline std::string VideoSizeItem(const std::string& report) {
  const auto items = SplitItems(ReportValue(report, ": Video: "));
  return items.size() >= 3 ? items[2] : std::string();
}

// The report line that starts with `prefix`, without its CR LF.
inline std::string LineStartingWith(const std::string& text, const std::string& prefix) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (text.compare(pos, prefix.size(), prefix) == 0) return text.substr(pos, end - pos);
    pos = end + 2;
  }
  return {};
}

// Records what reaches the logger while it lives.
class LogCapture {
 public:
  LogCapture() {
    DefaultLogger().OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& m) {
      lines.emplace_back(level, m);
    };
  }
  ~LogCapture() { DefaultLogger().OnLog = nullptr; }
  bool Has(TLogLevel level, const std::string& msg) const {
    for (const auto& [l, m] : lines) {
      if (l == level && m == msg) return true;
    }
    return false;
  }
  std::vector<std::pair<TLogLevel, std::string>> lines;
};

inline std::vector<char> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace corvell::test
