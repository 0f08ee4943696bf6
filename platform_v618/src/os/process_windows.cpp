// Signal dispositions and unbuffered standard-error writes on Windows.
#include <io.h>
#include <windows.h>

#include "os/fd.h"
#include "os/process.h"

namespace platform_v618::os {

// A write to a closed pipe fails with ERROR_NO_DATA here; no signal ends the process.
void ignore_broken_pipe() noexcept {}

void write_stderr_raw(std::string_view text) noexcept {
  // The handle behind descriptor 2, which the other standard-error writes use.
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(2));
  if (h == INVALID_HANDLE_VALUE || h == nullptr) h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  (void)detail::write_stream(h, text, detail::real_stream_sys());
}

}  // namespace platform_v618::os
