// JPEG encoding with libjpeg into memory, 8-bit grey and RGB only.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"
#include "imaging/detail/codec_jpeg.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {

namespace {

// Destination that grows a vector; the vector outlives any longjmp.
struct VectorDestination {
  // mgr must stay the first member, because destination_of casts the pointer libjpeg holds back to
  // the whole VectorDestination.
  jpeg_destination_mgr mgr{};
  std::vector<std::uint8_t> bytes;
};

VectorDestination& destination_of(j_compress_ptr cinfo) {
  return *reinterpret_cast<VectorDestination*>(cinfo->dest);
}

void init_destination(j_compress_ptr cinfo) {
  VectorDestination& dest = destination_of(cinfo);
  // libjpeg writes through next_output_byte, and free_in_buffer counts the room left, so the first
  // 64 KiB is all handed over at once.
  dest.bytes.resize(65536);
  dest.mgr.next_output_byte = dest.bytes.data();
  dest.mgr.free_in_buffer = dest.bytes.size();
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
  // libjpeg calls this with the whole buffer full.
  VectorDestination& dest = destination_of(cinfo);
  const std::size_t used = dest.bytes.size();
  // The buffer is full here, so used equals its size. Doubling it hands over the new half: 65536
  // bytes become 131072, writing resumes at offset 65536, and 65536 bytes are free.
  dest.bytes.resize(used * 2);
  dest.mgr.next_output_byte = dest.bytes.data() + used;
  dest.mgr.free_in_buffer = used;
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  VectorDestination& dest = destination_of(cinfo);
  // The buffer trimmed to the bytes actually written: 131072 with 1000 still free leaves 130072.
  dest.bytes.resize(dest.bytes.size() - dest.mgr.free_in_buffer);
}

struct EncodeState {
  jpeg_compress_struct cinfo{};
  detail::JpegErrors errors;
  VectorDestination dest;
};

bool run_encode(EncodeState& s, const Image& image, int quality) {
  jpeg_compress_struct* const cinfo = &s.cinfo;
  cinfo->err = detail::install_jpeg_errors(s.errors);
  // A longjmp to s.errors.jump lands here with a nonzero value, and the encode reports failure.
  // encode_jpeg destroys cinfo on both paths.
  if (setjmp(s.errors.jump)) return false;

  jpeg_create_compress(cinfo);
  s.dest.mgr.init_destination = init_destination;
  s.dest.mgr.empty_output_buffer = empty_output_buffer;
  s.dest.mgr.term_destination = term_destination;
  cinfo->dest = &s.dest.mgr;

  const bool grey = image.format() == PixelFormat::L8;
  cinfo->image_width = image.width();
  cinfo->image_height = image.height();
  cinfo->input_components = grey ? 1 : 3;
  cinfo->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set before it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);

  const std::size_t row_bytes = image.row_bytes();
  const std::uint8_t* const pixels = image.bytes().data();
  while (cinfo->next_scanline < cinfo->image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<std::uint8_t*>(pixels + std::size_t{cinfo->next_scanline} * row_bytes);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

struct Segment {
  std::size_t begin;
  std::size_t end;
  std::uint8_t marker;
};

// libjpeg writes the quantisation tables before SOF0; the metadata writer
// wants SOI, APP0, SOF0 first. Tables may stand between SOF and SOS, so
// moving SOF0 up to follow APP0 keeps the stream valid.
void move_frame_header_after_app0(std::vector<std::uint8_t>& jpeg) {
  std::vector<Segment> segments;
  std::size_t pos = 2;
  // The walk starts after the two SOI bytes. Each segment's big-endian length counts its own two
  // length bytes but not the marker, so a length of 17 spans 19 bytes.
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    const std::uint8_t marker = jpeg[pos + 1];
    if (marker == 0xDA) break;  // SOS: the header ends here
    const std::size_t length = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
    segments.push_back({pos, pos + 2 + length, marker});
    pos += 2 + length;
  }
  const auto app0 = std::find_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == 0xE0; });
  const auto sof0 = std::find_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == 0xC0; });
  // Nothing is moved when APP0 or SOF0 is missing, or when SOF0 already comes first.
  if (app0 == segments.end() || sof0 == segments.end() || sof0 < app0) return;

  std::vector<std::uint8_t> header;
  header.reserve(pos);
  auto append = [&](const Segment& s) { header.insert(header.end(), jpeg.begin() + s.begin, jpeg.begin() + s.end); };
  header.insert(header.end(), jpeg.begin(), jpeg.begin() + 2);
  for (auto it = segments.begin(); it != segments.end(); ++it) {
    if (it == sof0) continue;
    append(*it);
    if (it == app0) append(*sof0);
  }
  // The reordered header has exactly the pos bytes it replaces, so it overwrites them in place and
  // the scan data after pos stays where it is.
  std::copy(header.begin(), header.end(), jpeg.begin());
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_jpeg(const Image& image, std::uint8_t quality) {
  if (image.format() != PixelFormat::L8 && image.format() != PixelFormat::Rgb8) {
    return std::unexpected(detail::unsupported_color_type("Jpeg", image.format()));
  }
  EncodeState s;
  // Quality is clamped into libjpeg's range, so a quality of 0 becomes 1.
  const bool ok = run_encode(s, image, std::clamp<int>(quality, 1, 100));
  jpeg_destroy_compress(&s.cinfo);
  if (!ok) return std::unexpected(Error(std::string(s.errors.message)));
  // The reorder runs only on a finished stream whose bytes were trimmed by term_destination.
  move_frame_header_after_app0(s.dest.bytes);
  return std::move(s.dest.bytes);
}

}  // namespace platform_v618::imaging
