// libjpeg error handling shared by the JPEG decoder and encoder: failures
// jump back to the caller with libjpeg's own message; nothing is printed.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

namespace platform_v618::imaging::detail {

struct JpegErrors {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX]{};
  int code = 0;
  /// Warnings that mean the data ended early fail too: the image would be
  /// partly made up otherwise.
  bool fail_on_truncation = false;
};

/// Sets up `errors` and returns the manager to put into the codec struct.
/// The caller must setjmp(errors.jump) before calling into libjpeg.
jpeg_error_mgr* install_jpeg_errors(JpegErrors& errors);

}  // namespace platform_v618::imaging::detail
