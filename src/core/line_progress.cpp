/*
 * Holds progress reports until the line has sent their bytes.
 */
#include "core/line_progress.h"

#include <utility>

void LineProgress::report(ToolProgress progress) {
  // With 1000 bytes handed before the file, a count of 500 waits for 1500.
  const qint64 at = fileBase_ + progress.bytes;
  held_.push_back({at, std::move(progress)});
}

std::optional<ToolProgress> LineProgress::caughtUp(qint64 waiting) {
  const qint64 gone = handed_ - waiting;
  std::optional<ToolProgress> latest;
  while (!held_.empty() && held_.front().at <= gone) {
    latest = std::move(held_.front().progress);
    held_.pop_front();
  }
  return latest;
}
