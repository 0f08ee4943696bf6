// JPEG decoding with libjpeg: grey, colour, and CMYK/YCCK converted to RGB.
#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"
#include "imaging/detail/codec_jpeg.h"

namespace platform_v618::imaging::detail {

namespace {

JpegErrors& errors_of(j_common_ptr cinfo) {
  // The manager is the first member, so its address is the struct's.
  return *reinterpret_cast<JpegErrors*>(cinfo->err);
}

[[noreturn]] void fail(j_common_ptr cinfo) {
  JpegErrors& errors = errors_of(cinfo);
  errors.code = cinfo->err->msg_code;
  (*cinfo->err->format_message)(cinfo, errors.message);
  std::longjmp(errors.jump, 1);
}

void on_error_exit(j_common_ptr cinfo) { fail(cinfo); }

void on_emit_message(j_common_ptr cinfo, int msg_level) {
  if (msg_level >= 0) return;  // trace output
  const int code = cinfo->err->msg_code;
  if (errors_of(cinfo).fail_on_truncation && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) fail(cinfo);
  // Other corrupt-data warnings are tolerated, as libjpeg itself does.
  cinfo->err->num_warnings++;
}

void on_output_message(j_common_ptr) {}

struct DecodeState {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors;
  Image image;
  std::vector<std::uint8_t> cmyk_row;
  bool over_limit = false;
  bool unsupported = false;
};

std::uint8_t mul255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Everything that touches libjpeg happens here, so a longjmp lands in a frame
// whose state lives in `s` rather than in locals.
bool run_decode(DecodeState& s, Bytes data, std::uint64_t limit) {
  jpeg_decompress_struct* const cinfo = &s.cinfo;
  cinfo->err = install_jpeg_errors(s.errors);
  s.errors.fail_on_truncation = true;
  if (setjmp(s.errors.jump)) return false;

  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(cinfo, TRUE);

  PixelFormat format = PixelFormat::Rgb8;
  bool cmyk = false;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = JCS_GRAYSCALE;
      format = PixelFormat::L8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    case JCS_UNKNOWN:
      // Components without a colour transform are passed through as they are.
      if (cinfo->num_components == 1) {
        format = PixelFormat::L8;
      } else if (cinfo->num_components == 4) {
        cmyk = true;
      } else if (cinfo->num_components != 3) {
        s.unsupported = true;
        return false;
      }
      cinfo->out_color_space = JCS_UNKNOWN;
      break;
    default:
      cinfo->out_color_space = JCS_RGB;
      break;
  }

  const std::uint64_t image_bytes = std::uint64_t{cinfo->image_width} * cinfo->image_height * bytes_per_pixel(format);
  if (!fits_memory_limit(cinfo->image_width, cinfo->image_height, bytes_per_pixel(format), limit)) {
    s.over_limit = true;
    return false;
  }
  // libjpeg's own buffers (the whole-image coefficients of a progressive
  // file, for one) share the same budget; beyond it libjpeg fails.
  cinfo->mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(limit - image_bytes, 0x7FFFFFFF));
  if (cinfo->mem->max_memory_to_use == 0) cinfo->mem->max_memory_to_use = 1;

  jpeg_start_decompress(cinfo);
  const int expected_components = cmyk ? 4 : static_cast<int>(channel_count(format));
  if (cinfo->output_components != expected_components) {
    s.unsupported = true;
    return false;
  }

  s.image = Image::uninitialized(cinfo->output_width, cinfo->output_height, format);
  const std::size_t row_bytes = s.image.row_bytes();
  std::uint8_t* const pixels = s.image.bytes().data();
  if (cmyk) s.cmyk_row.resize(std::size_t{cinfo->output_width} * 4);
  // Adobe writes CMYK inverted (0 is full ink); other writers store ink.
  const bool inverted = cinfo->saw_Adobe_marker != 0;

  while (cinfo->output_scanline < cinfo->output_height) {
    const std::size_t y = cinfo->output_scanline;
    JSAMPROW row = cmyk ? s.cmyk_row.data() : pixels + y * row_bytes;
    jpeg_read_scanlines(cinfo, &row, 1);
    if (!cmyk) continue;
    std::uint8_t* out = pixels + y * row_bytes;
    const std::uint8_t* in = s.cmyk_row.data();
    for (std::size_t x = 0; x < cinfo->output_width; ++x, in += 4, out += 3) {
      const unsigned k = inverted ? in[3] : 255u - in[3];
      for (int c = 0; c < 3; ++c) out[c] = mul255(inverted ? in[c] : 255u - in[c], k);
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

jpeg_error_mgr* install_jpeg_errors(JpegErrors& errors) {
  jpeg_error_mgr* mgr = jpeg_std_error(&errors.mgr);
  mgr->error_exit = on_error_exit;
  mgr->emit_message = on_emit_message;
  mgr->output_message = on_output_message;
  return mgr;
}

Result<Image> decode_jpeg(Bytes data, std::uint64_t limit) {
  DecodeState s;
  const bool ok = run_decode(s, data, limit);
  jpeg_destroy_decompress(&s.cinfo);
  if (ok) return std::move(s.image);
  if (s.over_limit || s.errors.code == JERR_NO_BACKING_STORE || s.errors.code == JERR_OUT_OF_MEMORY) {
    return std::unexpected(Error(std::string(kMemoryLimitExceeded)));
  }
  if (s.unsupported) return std::unexpected(Error("Unsupported JPEG color space"));
  return std::unexpected(Error(std::string(s.errors.message)));
}

}  // namespace platform_v618::imaging::detail
