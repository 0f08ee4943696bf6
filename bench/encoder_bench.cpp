// The encoders on real photographs: our PNG encoder against libpng at its
// defaults, lossless WebP against libwebp's defaults, and BMP and TIFF
// throughput; --sweep measures PNG and WebP settings to choose from.
// usage: encoder_bench [--sweep] [--repeats N] [--no-cutout] [--crop W H] [--formats png,webp,bmp,tiff] [--webp M:Q,...] [--sample STRIPS:ROWS,...] PHOTO...
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "imaging/detail/fast_paths.h"
#include "imaging/detail/png_encode.h"
#include "imaging/detail/webp_encode.h"
#include "imaging/imaging.h"
#include "morvil_core/matte.h"
#include "morvil_core/model_session.h"
#include "os/file_io.h"

namespace imaging = platform_v618::imaging;
namespace detail = platform_v618::imaging::detail;
namespace core = tarnex::morvil_core;
using imaging::Image;
using imaging::PixelFormat;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// Prints the message and ends the process with status 1. Every failure in this program ends here,
// directly or through must.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// One measured encode: wall time and CPU time in milliseconds, and the encoded size in bytes.
struct Timing {
  double wall_ms = 0;
  // This comes from std::clock, which counts the processor time of the process. Where that sums
  // over all threads, a multithreaded encoder can show cpu_ms above wall_ms.
  double cpu_ms = 0;
  std::size_t size = 0;
};

/// Best wall time of `repeats` runs (the least disturbed by other load), with
/// that run's process CPU time.
template <class F>
Timing measure(int repeats, F&& encode) {
  // The huge starting wall time means the first run always wins. With repeats at 0 or below, no
  // run happens and this starting value is returned with size 0.
  Timing best{1e300, 0, 0};
  for (int i = 0; i < repeats; ++i) {
    const std::clock_t c0 = std::clock();
    const auto t0 = Clock::now();
    const Bytes bytes = encode();
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // A difference of clock() readings divided by CLOCKS_PER_SEC is in seconds, hence the factor
    // 1000.
    const double cpu = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    // An empty result counts as a failed encode and ends the program, so no encoder measured here
    // may return zero bytes.
    if (bytes.empty()) die("encoding failed");
    // The size and CPU time reported are those of the fastest run, not the last one.
    if (wall < best.wall_ms) best = {wall, cpu, bytes.size()};
  }
  return best;
}

/// libpng at its defaults (zlib level 6, adaptive filters): what the PNG
/// encoder was before.
Bytes encode_png_libpng(const Image& image) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Output is appended to the vector through libpng's io pointer. The second callback is the
  // flush, which has nothing to do for memory.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      [](png_structp) {});
  // The table is indexed by channel count: 1 is gray, 2 gray with alpha, 3 RGB and 4 RGBA. Slot 0
  // only pads the index.
  const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  // Using 8 bits per channel with the default compression and filter settings is what makes this
  // the libpng reference.
  png_set_IHDR(png, info, image.width(), image.height(), 8, types[image.channels()], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // png_write_row takes a non-const pointer, and rows are passed one at a time at row_bytes
  // stride.
  auto* pixels = const_cast<std::uint8_t*>(image.bytes().data());
  for (std::uint32_t y = 0; y < image.height(); ++y) png_write_row(png, pixels + std::size_t{y} * image.row_bytes());
  png_write_end(png, nullptr);
  // This frees both libpng structures; out already holds every byte written.
  png_destroy_write_struct(&png, &info);
  return out;
}

/// Lossless WebP of an Rgb8 or Rgba8 image with `exact`.
Bytes encode_webp_with(const Image& image, int method, float quality) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  // exact keeps the RGB values of fully transparent pixels rather than letting the encoder change
  // them.
  config.exact = 1;
  config.method = method;
  config.quality = quality;
  WebPPicture picture;
  WebPPictureInit(&picture);
  // Lossless encoding works on the ARGB form of the picture.
  picture.use_argb = 1;
  picture.width = static_cast<int>(image.width());
  picture.height = static_cast<int>(image.height());
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  // Only Rgba8 is imported with alpha. Every other format is read as packed 3-byte RGB, so callers
  // pass Rgb8 or Rgba8.
  const bool alpha = image.format() == PixelFormat::Rgba8;
  // The stride assumes rows with no padding: width times 3 or 4 bytes.
  const int stride = picture.width * (alpha ? 4 : 3);
  const int ok = alpha ? WebPPictureImportRGBA(&picture, image.bytes().data(), stride)
                       : WebPPictureImportRGB(&picture, image.bytes().data(), stride);
  Bytes out;
  // If either the import or the encode fails, out stays empty, which measure turns into an exit.
  if (ok && WebPEncode(&config, &picture)) out.assign(writer.mem, writer.mem + writer.size);
  WebPPictureFree(&picture);
  // The bytes are copied out first, since clearing the writer releases its buffer.
  WebPMemoryWriterClear(&writer);
  return out;
}

// Unwraps an encoder Result, ending the program with its error message when it holds no value.
Bytes must(platform_v618::Result<Bytes> r) {
  if (!r) die(r.error().message);
  return std::move(*r);
}

// One input photograph in each form the measurements use; after any crop, all the forms have the
// same size.
struct Photo {
  std::string name;
  Image rgb;
  Image rgba;    // the photograph with opaque alpha
  Image cutout;  // the program's transparent cut-out of it (empty with --no-cutout)
};

/// The middle w x h of `image` (the whole of it where it is smaller).
Image centre(const Image& image, std::uint32_t w, std::uint32_t h) {
  // A crop larger than the image is clamped to it, which gives the whole image.
  w = std::min(w, image.width());
  h = std::min(h, image.height());
  Image out(w, h, image.format());
  // Bytes per pixel come from the row length, e.g. 12,000 / 4000 = 3 for Rgb8, so this assumes
  // rows carry no padding.
  const std::size_t bpp = image.row_bytes() / image.width();
  // The offsets round down. Cropping 1000 x 1000 from 4000 x 3000 starts at (1500, 1000), and a
  // 4001-wide image still starts at x = 1500.
  const std::size_t x0 = (image.width() - w) / 2, y0 = (image.height() - h) / 2;
  for (std::uint32_t y = 0; y < h; ++y) {
    // One copy per row, of exactly the bytes of a cropped row.
    std::memcpy(out.bytes().data() + std::size_t{y} * out.row_bytes(),
                image.bytes().data() + (y0 + y) * image.row_bytes() + x0 * bpp, out.row_bytes());
  }
  return out;
}

const char* filter_name(detail::PngFilter f) {
  static const char* names[] = {"none", "sub", "up", "average", "paeth", "adaptive"};
  // The enum value is used directly as the index, so this table must follow the order of
  // PngFilter's values.
  return names[static_cast<int>(f)];
}

// Prints libpng's defaults once as the reference, then one row per setting with its time and its
// size relative to that reference.
void png_sweep(const char* label, const Image& image, int repeats) {
  const Timing ref = measure(1, [&] { return encode_png_libpng(image); });
  std::printf("  %s, libpng defaults: %.0f ms, %zu bytes\n", label, ref.wall_ms, ref.size);
  std::printf("    %-9s %-5s %-8s %9s %9s %7s\n", "filter", "level", "strategy", "wall ms", "cpu ms", "size");
  const std::pair<int, const char*> strategies[] = {{Z_DEFAULT_STRATEGY, "default"}, {Z_FILTERED, "filtered"}, {Z_RLE, "rle"}};
  // 4 filters x 5 levels x 3 strategies, less the Z_RLE rows above level 1, gives 4 x (5 x 2 + 1)
  // = 44 timed settings per image.
  for (auto filter : {detail::PngFilter::sub, detail::PngFilter::up, detail::PngFilter::paeth, detail::PngFilter::adaptive}) {
    for (int level : {1, 2, 3, 4, 6}) {
      for (const auto& [strategy, sname] : strategies) {
        if (strategy == Z_RLE && level != 1) continue;  // Z_RLE does not look at the level
        detail::PngSettings s;
        s.filter = filter;
        s.level = level;
        s.strategy = strategy;
        const Timing t = measure(repeats, [&] { return must(detail::encode_png(image, s)); });
        std::printf("    %-9s %-5d %-8s %9.0f %9.0f %+6.1f%%\n", filter_name(filter), level, sname, t.wall_ms, t.cpu_ms,
                    100.0 * (static_cast<double>(t.size) / static_cast<double>(ref.size) - 1));
      }
    }
  }
}

// The method and quality pairs the sweep tries: methods 0 to 3 at qualities 0, 25, 50 and 75,
// unless --webp replaces the list.
std::vector<std::pair<int, float>> webp_candidates = {
    {0, 0}, {0, 25}, {0, 50}, {0, 75}, {1, 0}, {1, 25}, {1, 50}, {1, 75},
    {2, 0}, {2, 25}, {2, 50}, {2, 75}, {3, 0}, {3, 25}, {3, 50}, {3, 75}};

// Only --sample fills this list. It is empty by default, and then webp_sweep prints no per-shape
// lines.
std::vector<detail::WebpSampling> webp_samplings;

/// What cutting into strips costs: the default settings against one strip.
void strip_cost(const char* label, const Image& image) {
  detail::PngSettings one;
  // 2^40 bytes is far above any image here, so the whole image goes into one strip.
  one.strip_bytes = std::size_t{1} << 40;
  const Timing whole = measure(1, [&] { return must(detail::encode_png(image, one)); });
  // Default-constructed settings use the encoder's own strip size, which the printout also shows.
  const Timing strips = measure(1, [&] { return must(detail::encode_png(image, detail::PngSettings{})); });
  // The percentage is what strips add: 10,100,000 bytes against 10,000,000 in one strip prints
  // +1.00 %.
  std::printf("  %s, default settings: one strip %zu bytes, strips of %zu bytes %zu bytes (%+.2f %%)\n", label,
              whole.size, detail::PngSettings{}.strip_bytes, strips.size,
              100.0 * (static_cast<double>(strips.size) / static_cast<double>(whole.size) - 1));
}

void webp_sweep(const char* label, const Image& image) {
  // Method 4 at quality 75 is the reference that every candidate's time and size are compared
  // with.
  const Timing ref = measure(1, [&] { return encode_webp_with(image, 4, 75); });
  std::printf("  %s, libwebp defaults (method 4, quality 75): %.0f ms, %zu bytes\n", label, ref.wall_ms, ref.size);
  // What the content test sees, against what the two efforts give on the whole image.
  for (const detail::WebpSampling& shape : webp_samplings) {
    const auto t0 = Clock::now();
    // Each sampling shape is timed once by the clock around it, not through measure.
    const detail::WebpSampleSizes s = detail::measure_webp_sample(image, shape);
    std::printf("    sample of %u strips of %u rows: quick/thorough %+6.1f%%, %.0f ms\n", shape.strips, shape.rows,
                100.0 * (static_cast<double>(s.quick) / static_cast<double>(s.thorough) - 1),
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  // The default sample is printed beside the quick and thorough encodes of the whole image, which
  // shows how well the sample predicts the whole. The effort that choose_webp_effort picks is
  // printed last.
  const detail::WebpSampleSizes sample = detail::measure_webp_sample(image);
  const Timing quick = measure(1, [&] { return must(detail::encode_webp(image, detail::WebpEffort::quick)); });
  const Timing thorough = measure(1, [&] { return must(detail::encode_webp(image, detail::WebpEffort::thorough)); });
  std::printf("    sample quick/thorough %+6.1f%% (%zu / %zu B); whole image %+6.1f%% (%.0f / %.0f ms); chosen: %s\n",
              100.0 * (static_cast<double>(sample.quick) / static_cast<double>(sample.thorough) - 1), sample.quick,
              sample.thorough, 100.0 * (static_cast<double>(quick.size) / static_cast<double>(thorough.size) - 1),
              quick.wall_ms, thorough.wall_ms,
              detail::choose_webp_effort(image) == detail::WebpEffort::quick ? "quick" : "thorough");
  for (const auto& [method, quality] : webp_candidates) {
    {
      // Each candidate is encoded once. The speed-up is reference time over candidate time, so
      // 2000 ms against 250 ms prints 8.0x.
      const Timing t = measure(1, [&] { return encode_webp_with(image, method, quality); });
      std::printf("    method %d quality %3.0f: %7.0f ms (%4.1fx faster) %+6.1f%%\n", method, quality, t.wall_ms,
                  ref.wall_ms / t.wall_ms, 100.0 * (static_cast<double>(t.size) / static_cast<double>(ref.size) - 1));
    }
  }
}

void compare(const char* label, const Image& image, int repeats, const std::string& formats) {
  // Formats are chosen by substring of the --formats value, so their order and the separators do
  // not matter.
  if (formats.find("png") != std::string::npos) {
  const Timing ref = measure(1, [&] { return encode_png_libpng(image); });
  // The reference runs once, while our encoder is the best of repeats runs, so its time reflects
  // its fastest run.
  const Timing ours = measure(repeats, [&] { return must(imaging::encode_by_extension(image, "png")); });
  std::printf("  PNG  %-7s libpng %7.0f ms %10zu B | ours %6.0f ms %10zu B | %5.1f %% of the time, %+5.1f %% size\n",
              label, ref.wall_ms, ref.size, ours.wall_ms, ours.size, 100.0 * ours.wall_ms / ref.wall_ms,
              100.0 * (static_cast<double>(ours.size) / static_cast<double>(ref.size) - 1));
  }
  if (formats.find("webp") != std::string::npos) {
  const Timing wref = measure(1, [&] { return encode_webp_with(image, 4, 75); });
  // The encoder before: method 1, quality 30 for every image.
  const Timing wbefore = measure(1, [&] { return encode_webp_with(image, 1, 30); });
  // encode_by_extension with "webp" is our encoder; the next line asks choose_webp_effort which
  // effort it used.
  const Timing wours = measure(repeats, [&] { return must(imaging::encode_by_extension(image, "webp")); });
  const bool quick = detail::choose_webp_effort(image) == detail::WebpEffort::quick;
  std::printf("  WebP %-7s libwebp %6.0f ms %10zu B | before %6.0f ms (%4.1fx) %+5.1f %% | ours (%s) %6.0f ms %10zu B | "
              "%5.1fx faster, %+5.1f %% size\n",
              label, wref.wall_ms, wref.size, wbefore.wall_ms, wref.wall_ms / wbefore.wall_ms,
              100.0 * (static_cast<double>(wbefore.size) / static_cast<double>(wref.size) - 1),
              quick ? "quick" : "thorough", wours.wall_ms, wours.size, wref.wall_ms / wours.wall_ms,
              100.0 * (static_cast<double>(wours.size) / static_cast<double>(wref.size) - 1));
  }
  if (formats.find("bmp") != std::string::npos || formats.find("tiff") != std::string::npos) {
    // Memory speed here and now: a copy of the pixels into a new buffer.
    const Timing copy = measure(repeats, [&] { return Bytes(image.bytes().begin(), image.bytes().end()); });
    // byte_size / 1e3 / ms is MB/s, so 36,000,000 bytes in 12 ms prints 3000 MB/s.
    std::printf("  copy %-7s %7.1f ms (cpu %7.1f ms), %6.0f MB/s\n", label, copy.wall_ms, copy.cpu_ms,
                static_cast<double>(image.byte_size()) / 1e3 / copy.wall_ms);
  }
  for (const char* ext : {"bmp", "tiff"}) {
    if (formats.find(ext) == std::string::npos) continue;
    const Timing t = measure(repeats, [&] { return must(imaging::encode_by_extension(image, ext)); });
    std::printf("  %-4s %-7s %7.1f ms (cpu %7.1f ms), %6.0f MB/s of pixel data\n", ext, label, t.wall_ms, t.cpu_ms,
                static_cast<double>(image.byte_size()) / 1e3 / t.wall_ms);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool sweep = false, cutouts = true;
  int repeats = 3;
  std::uint32_t crop_w = 0, crop_h = 0;
  std::string formats = "png,webp,bmp,tiff";
  std::vector<std::string> paths;
  // Any argument that is not one of the flags with its values is taken as a photograph path.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sweep") sweep = true;
    else if (a == "--no-cutout") cutouts = false;
    else if (a == "--repeats" && i + 1 < argc) repeats = std::atoi(argv[++i]);
    else if (a == "--formats" && i + 1 < argc) formats = argv[++i];
    else if (a == "--webp" && i + 1 < argc) {  // METHOD:QUALITY,... for --sweep
      // The list given replaces the default candidates instead of adding to them.
      webp_candidates.clear();
      // For the value "0:50,1:25", strtol reads 0, end + 1 skips the colon, strtof reads 50, and
      // the comma moves p on to the next pair. The result is {0, 50} and {1, 25}.
      for (const char* p = argv[++i]; *p;) {
        char* end = nullptr;
        const int m = static_cast<int>(std::strtol(p, &end, 10));
        const float q = std::strtof(end + 1, &end);
        webp_candidates.emplace_back(m, q);
        p = *end == ',' ? end + 1 : end;
      }
    }
    else if (a == "--sample" && i + 1 < argc) {  // STRIPS:ROWS,... for --sweep
      // This is parsed the same way as --webp, but the shapes are appended, so several --sample
      // flags add up.
      for (const char* p = argv[++i]; *p;) {
        char* end = nullptr;
        const auto strips = static_cast<std::uint32_t>(std::strtoul(p, &end, 10));
        const auto rows = static_cast<std::uint32_t>(std::strtoul(end + 1, &end, 10));
        webp_samplings.push_back({strips, rows});
        p = *end == ',' ? end + 1 : end;
      }
    }
    else if (a == "--crop" && i + 2 < argc) {
      // crop_w stays 0 unless --crop is given, and 0 means no crop.
      crop_w = static_cast<std::uint32_t>(std::atoi(argv[++i]));
      crop_h = static_cast<std::uint32_t>(std::atoi(argv[++i]));
    }
    else paths.push_back(a);
  }
  if (paths.empty()) die("usage: encoder_bench [--sweep] [--repeats N] [--no-cutout] [--crop W H] [--formats png,webp,bmp,tiff] [--webp M:Q,...] [--sample STRIPS:ROWS,...] PHOTO...");

  std::optional<core::ModelSession> session;
  // The model is needed only for cut-outs. With --no-cutout no session is built, and every cut-out
  // measurement is skipped.
  if (cutouts) {
    auto s = core::build_session();
    if (!s) die(s.error().message);
    session.emplace(std::move(*s));
  }
  std::printf("%u threads\n", detail::thread_count());
  for (const auto& path : paths) {
    auto bytes = platform_v618::os::read_file(path);
    if (!bytes) die(bytes.error().message);
    auto decoded = imaging::decode_image(std::move(*bytes));
    if (!decoded) die(decoded.error().message);
    Image rgb = imaging::convert_to_rgb8(*decoded);
    Image cutout;
    if (session) {
      const auto output = core::run_inference(*session, core::build_model_input(rgb));
      if (!output) die(output.error().message);
      // The cut-out starts as a copy of the photograph and is composited in place with a fully
      // transparent colour.
      cutout = rgb;
      (void)core::composite_background(cutout, rgb.width(), rgb.height(), output->values(),
                                       tarnex::cli::BackgroundColor{0, 0, 0, 0});
    }
    // The crop comes after inference, so the matte is made from the whole photograph, and both
    // images are cut to the same middle.
    if (crop_w != 0) {
      rgb = centre(rgb, crop_w, crop_h);
      if (session) cutout = centre(cutout, crop_w, crop_h);
    }
    // The name is whatever follows the last '/'. For "dir/a.jpg" that is "a.jpg"; with no '/',
    // npos + 1 wraps to 0 and the whole path is used.
    Photo photo{path.substr(path.find_last_of('/') + 1), std::move(rgb), Image(), std::move(cutout)};
    // The RGBA form is made from the cropped RGB image, so its alpha is opaque throughout.
    photo.rgba = imaging::convert_to_rgba8(photo.rgb);
    std::printf("== %s, %u x %u\n", photo.name.c_str(), photo.rgb.width(), photo.rgb.height());
    if (sweep) {
      // The strip test runs only if --formats names "strips", which the default list does not.
      if (formats.find("strips") != std::string::npos) {
        strip_cost("RGB", photo.rgb);
        strip_cost("RGBA", photo.rgba);
        if (session) strip_cost("cut-out", photo.cutout);
      }
      if (formats.find("png") != std::string::npos) {
        png_sweep("RGB", photo.rgb, repeats);
        png_sweep("RGBA", photo.rgba, repeats);
        if (session) png_sweep("cut-out", photo.cutout, repeats);
      }
      if (formats.find("webp") != std::string::npos) {
        // The WebP sweep skips the opaque RGBA form.
        webp_sweep("RGB", photo.rgb);
        if (session) webp_sweep("cut-out", photo.cutout);
      }
      // In sweep mode the sweep takes the place of the comparison for this photograph.
      continue;
    }
    compare("RGB", photo.rgb, repeats, formats);
    compare("RGBA", photo.rgba, repeats, formats);
    if (session) compare("cut-out", photo.cutout, repeats, formats);
  }
  return 0;
}
