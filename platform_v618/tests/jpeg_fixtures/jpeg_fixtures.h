// Test helpers: JPEG streams assembled from segments, EXIF TIFF data in both
// byte orders, and real encoder output from libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <jpeglib.h>

namespace jpeg_fixtures {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

/// FF, marker, big-endian length (contents + 2), contents.
inline Bytes segment(std::uint8_t marker, const Bytes& contents) {
  const std::size_t length = contents.size() + 2;
  Bytes out = {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

inline Bytes jfif_app0() {
  return segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}
inline Bytes exif_app1(const Bytes& tiff) { return segment(0xE1, concat({{'E', 'x', 'i', 'f', 0, 0}, tiff})); }
inline Bytes xmp_app1() { return segment(0xE1, bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>", 34))); }
inline Bytes icc_chunk(std::uint8_t sequence, std::uint8_t count, const Bytes& data) {
  return segment(0xE2, concat({bytes(std::string_view("ICC_PROFILE\0", 12)), {sequence, count}, data}));
}
inline Bytes dqt() { return segment(0xDB, Bytes(65, 1)); }

/// The SOS header, fake entropy-coded data (with a stuffed FF 00 and a
/// restart marker) and EOI: everything the parser keeps as SOS trailing data.
inline Bytes sos_header() { return segment(0xDA, {1, 1, 0, 0, 0x3F, 0}); }
inline Bytes entropy_and_eoi() { return {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78, 0xFF, 0xD9}; }

/// SOI, the segments, SOS, fake entropy data, EOI.
inline Bytes jpeg(std::initializer_list<Bytes> segments) {
  Bytes out = {0xFF, 0xD8};
  for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
  const Bytes tail = concat({sos_header(), entropy_and_eoi()});
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

/// Builds TIFF-structured EXIF data: IFD0 at offset 8, then the further
/// directories in order; a value longer than 4 bytes goes after its directory.
class TiffBuilder {
 public:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value;           // encoded in the builder's byte order
    int points_to = -1;    // index of a directory whose offset becomes the value
  };
  using Directory = std::vector<Entry>;

  explicit TiffBuilder(bool little_endian) : little_(little_endian) {}

  Bytes u16(std::initializer_list<std::uint16_t> values) const {
    Bytes out;
    for (auto v : values) put(out, v, 2);
    return out;
  }
  Bytes u32(std::initializer_list<std::uint32_t> values) const {
    Bytes out;
    for (auto v : values) put(out, v, 4);
    return out;
  }

  /// IFD0 is `dirs[0]`; its next-directory offset is `ifd1_offset` (0: none).
  Bytes build(const std::vector<Directory>& dirs, std::uint32_t ifd1_offset = 0) const {
    std::vector<std::uint32_t> offsets;
    std::uint32_t at = 8;
    for (const auto& d : dirs) {
      offsets.push_back(at);
      at += static_cast<std::uint32_t>(2 + 12 * d.size() + 4);
      for (const auto& e : d) {
        if (e.value.size() > 4) at += static_cast<std::uint32_t>(e.value.size());
      }
    }
    Bytes out = little_ ? Bytes{'I', 'I', 0x2A, 0} : Bytes{'M', 'M', 0, 0x2A};
    put(out, 8, 4);
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      const auto& d = dirs[i];
      std::uint32_t data_at = offsets[i] + static_cast<std::uint32_t>(2 + 12 * d.size() + 4);
      Bytes data;
      put(out, d.size(), 2);
      for (const auto& e : d) {
        put(out, e.tag, 2);
        put(out, e.type, 2);
        put(out, e.count, 4);
        if (e.points_to >= 0) {
          put(out, offsets[static_cast<std::size_t>(e.points_to)], 4);
        } else if (e.value.size() > 4) {
          put(out, data_at + data.size(), 4);
          data.insert(data.end(), e.value.begin(), e.value.end());
        } else {
          Bytes v = e.value;
          v.resize(4, 0);
          out.insert(out.end(), v.begin(), v.end());
        }
      }
      put(out, i == 0 ? ifd1_offset : 0, 4);
      out.insert(out.end(), data.begin(), data.end());
    }
    return out;
  }

 private:
  void put(Bytes& out, std::uint64_t v, int n) const {
    for (int i = 0; i < n; ++i) {
      const int shift = little_ ? 8 * i : 8 * (n - 1 - i);
      out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  bool little_;
};

/// A real encoder stream: libjpeg, baseline, `channels` 1 (grey) or 3 (RGB).
inline Bytes encode_with_libjpeg(int width, int height, int channels, int quality = 90) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = channels;
  cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width * channels));
  for (int y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>((i * 7 + static_cast<std::size_t>(y) * 13) & 0xFF);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

/// The marker bytes of a stream's segments up to its first SOS, in order.
inline std::vector<std::uint8_t> markers_of(const Bytes& stream) {
  std::vector<std::uint8_t> markers;
  std::size_t pos = 2;
  while (pos + 4 <= stream.size() && stream[pos] == 0xFF) {
    const std::uint8_t m = stream[pos + 1];
    markers.push_back(m);
    if (m == 0xDA) break;
    pos += 2 + (std::size_t{stream[pos + 2]} << 8 | stream[pos + 3]);
  }
  return markers;
}

}  // namespace jpeg_fixtures
