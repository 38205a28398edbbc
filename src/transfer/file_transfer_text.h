#pragma once

#include "core/lrzsz.h"

#include <QString>

QString fileProtocolName(FileProtocol protocol);

// What the user reads at the end of a transfer by lrzsz: its first line in
// the status bar, the whole in the box that anything but a clean end opens.
QString fileTransferText(const FileTransferOutcome& outcome);
