// The error codes of requests to the real system, for the tests of its platform layer.
#pragma once

#include "platform/system_result.h"

// The system's error code of `result`; 0 when the request succeeded.
template <class T>
int ErrorCode(const SystemResult<T>& result) {
  return result.ok() ? 0 : result.error().code;
}
