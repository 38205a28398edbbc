#pragma once

#include "common/recording_line.h"
#include "common/virtual_clock.h"
#include "terminal/comm.h"

#include <memory>

// The component on an open recording line, as a window under test uses it.
struct RecordedComm {
  VirtualClock clock;
  RecordingLine* line = nullptr;
  Comm comm{RecordingLine::makerInto(line), clock};

  RecordedComm() {
    const CommResult failure = comm.OpenPort();
    Q_ASSERT(!failure);
    Q_UNUSED(failure);
  }
  QByteArray written() const { return line ? line->written : QByteArray(); }
  void clearWritten() {
    if (line) line->written.clear();
  }
};
