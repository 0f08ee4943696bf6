// Operating-system error texts in the "text (os error N)" form.
#include "os/error.h"

#include <cerrno>
#include <cstring>

namespace platform_v618 {

Error os_error(int errno_value) {
  // strerror_r (GNU form) is thread-safe, unlike strerror.
  char buf[256];
  const char* text = strerror_r(errno_value, buf, sizeof buf);
  return Error(std::string(text) + " (os error " + std::to_string(errno_value) + ")");
}

Error last_os_error() { return os_error(errno); }

}  // namespace platform_v618
