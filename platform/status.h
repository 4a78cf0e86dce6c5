// platform/status.h: the small status value our own routines return where the
// design gives no return code of its own. Results travel in out-parameters.
#pragma once
#include <cstdint>

namespace platform {

enum class Code : uint8_t { Ok, NotFound, Corrupt, Busy, Locked, IoError, NoSpace, Invalid, Cancelled, TooLong };

struct [[nodiscard]] Status {
  Code code = Code::Ok;
  const char* what = "";   // fixed text per failure, e.g. "path too long"
  const char* file = "";   // where it was detected; fail() fills these in
  int line = 0;
  bool ok() const { return code == Code::Ok; }
};

inline Status fail(Code c, const char* what, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  return Status{c, what, file, line};
}

// The one place where errno becomes a Code (platform/errors.cpp).
Status status_from_errno(int err, const char* what, const char* file = __builtin_FILE(),
                         int line = __builtin_LINE());

}  // namespace platform
