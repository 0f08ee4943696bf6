// Texts for libwebp's status codes, which carry no message of their own.
#pragma once

#include <webp/decode.h>

#include <string>

namespace platform_v618::imaging::detail {

// Each listed status gets its own fixed text, and every one except VP8_STATUS_OK starts with "WebP
// decoding failed:".
inline std::string webp_status_text(VP8StatusCode status) {
  switch (status) {
    // Success is the only case without the failure prefix.
    case VP8_STATUS_OK: return "no error";
    case VP8_STATUS_OUT_OF_MEMORY: return "WebP decoding failed: out of memory";
    case VP8_STATUS_INVALID_PARAM: return "WebP decoding failed: invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP decoding failed: invalid bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP decoding failed: unsupported feature";
    case VP8_STATUS_SUSPENDED: return "WebP decoding failed: decoding suspended";
    case VP8_STATUS_USER_ABORT: return "WebP decoding failed: aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP decoding failed: not enough data";
  }
  // A value outside the listed enumerators, such as an integer cast to VP8StatusCode, skips every
  // case and gets this generic text.
  return "WebP decoding failed";
}

}  // namespace platform_v618::imaging::detail
