// libtiff over memory buffers, with its messages collected instead of printed.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"

namespace platform_v618::imaging::detail {

/// The memory a TIFF handle reads from (`input`) or writes to (`output`),
/// and the first error libtiff reported on it.
struct TiffMemory {
  Bytes input;
  std::vector<std::uint8_t>* output = nullptr;
  std::uint64_t pos = 0;
  std::string error;
};

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

/// Opens `memory` with `mode` ("rm" to read, "w" to write); libtiff's own
/// allocations are each capped at `max_alloc` bytes.
TiffHandle open_tiff(TiffMemory& memory, const char* mode, std::uint64_t max_alloc);

/// The collected error, or `fallback` when libtiff gave none.
std::string tiff_error(const TiffMemory& memory, const char* fallback);

}  // namespace platform_v618::imaging::detail
