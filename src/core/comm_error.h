#pragma once

#include <QString>

#include <optional>

// A failed operation of the component, by the error numbers the program knows.
struct CommError {
  enum Code : int {
    InvalidProperty = 380,  // a line-settings text that cannot be used
    PortMissing = 8002,     // no such device
    PortUnavailable = 8012  // busy, no permission, or it would not open
  };
  int code;
  QString detail;  // for the user: what happened to which device
};

// Empty on success.
using CommResult = std::optional<CommError>;
