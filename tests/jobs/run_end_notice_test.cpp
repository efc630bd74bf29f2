/*
 * Checks when the end of a run yields a notice: RunEndNotice takes the run's three counts and
 * whether the window is active, and gives a notice only when the window is inactive and some entry
 * was counted.
 */
#include "jobs/run_end_notice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvell {
namespace {

TEST(RunEndNoticeTest, OnlyARunThatEndsUnseenIsNotified) {
  struct Case {
    const char* what;
    TRunCounts counts;
    bool active;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"the window shows the end itself", {2, 1, 0}, true, std::nullopt},
      {"a run without entries", {0, 0, 0}, false, std::nullopt},
      {"every kind of end counted", {2, 1, 3}, false, "转换完成 2 个, 失败 1 个, 已终止 3 个"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<TRunEndNotice> notice = RunEndNotice(c.counts, c.active);
    // Matching presence first means the dereference of c.body below runs only when a body is
    // expected.
    ASSERT_EQ(notice.has_value(), c.body.has_value());
    if (!notice) continue;
    EXPECT_EQ(notice->Summary, "转换结束");
    EXPECT_EQ(notice->Body, *c.body);
  }
}

}  // namespace
}  // namespace corvell
