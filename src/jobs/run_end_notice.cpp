/*
 * Decides whether a run's end earns a desktop notification and builds its translated title and
 * body from the run's counts.
 */
#include "jobs/run_end_notice.h"

#include <QCoreApplication>

namespace corvell {

std::optional<TRunEndNotice> RunEndNotice(const TRunCounts& counts, bool mainWindowActive) {
  if (mainWindowActive) return std::nullopt;
  // A run with no ended entries yields no notice, even when the window is inactive.
  if (counts.Finished + counts.Failed + counts.Stopped == 0) return std::nullopt;
  TRunEndNotice notice;
  notice.Summary = QCoreApplication::translate("TRunEndNotice", "转换结束").toStdString();
  notice.Body =
      QCoreApplication::translate("TRunEndNotice", "转换完成 %1 个, 失败 %2 个, 已终止 %3 个")
          .arg(counts.Finished)
          .arg(counts.Failed)
          .arg(counts.Stopped)
          .toStdString();
  return notice;
}

}  // namespace corvell
