// libpng error handling shared by the PNG decoder and encoder.
#pragma once

#include <png.h>

#include <string>

namespace platform_v618::imaging::detail {

/// Keeps libpng's error text and jumps back to the caller's setjmp; the
/// error pointer given to png_create_*_struct must be a std::string.
[[noreturn]] inline void png_error_to_string(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message ? message : "unknown PNG error";
  png_longjmp(png, 1);
}

/// Warnings are not errors and are not printed.
inline void png_ignore_warning(png_structp, png_const_charp) {}

}  // namespace platform_v618::imaging::detail
