// A log box for tests: keeps the lines the data adapter's log hands it, as the control panel's
// log box shows them.
#pragma once

#include <string>
#include <vector>

#include "profiles/pf_data_adapter.h"

namespace corvell::test {

class LogLines : public TLogSink {
 public:
  void AppendLine(const std::string& text) override { lines.push_back(text); }
  // The whole text replaced (the log cleared, or one text put in its place).
  void SetText(const std::string& text) override {
    lines.clear();
    lines.push_back(text);
  }
  std::vector<std::string> lines;
};

}  // namespace corvell::test
