#include "core/bplus/actions.h"

namespace bplus {

const char* failCodeName(FailCode code) {
  switch (code) {
    case FailCode::NoAnswer:
      return "no-answer";
    case FailCode::HostAborted:
      return "host-aborted";
    case FailCode::HostFailed:
      return "host-failed";
    case FailCode::Protocol:
      return "protocol";
    case FailCode::Refused:
      return "refused";
    case FailCode::WrongSize:
      return "wrong-size";
    case FailCode::FileProblem:
      return "file-problem";
    case FailCode::UserAbort:
      return "user-abort";
    case FailCode::CarrierLost:
      return "carrier-lost";
  }
  return "unknown";
}

}  // namespace bplus
