// The matte and the two compositing paths.
#include "morvil_core/matte.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "imaging/detail/blend.h"
#include "imaging/detail/fast_paths.h"
#include "imaging/detail/stretch_blend.h"

namespace tarnex::morvil_core {

namespace imaging = platform_v618::imaging;
using platform_v618::Error;
using platform_v618::Result;

Result<Matte> Matte::from_bytes(std::vector<std::uint8_t> bytes) {
  // This size check is the only rule a Matte keeps. It is what lets `at(x, y)` with x and y below
  // MODEL_INPUT_SIZE stay inside the bytes.
  if (bytes.size() != MATTE_BYTES) {
    return std::unexpected(
        Error(fmt::format("Matte has {} bytes, expected {}", bytes.size(), MATTE_BYTES)));
  }
  return Matte(std::move(bytes));
}

// Used with factor 255 to turn the model's 0..1 coverage into 0..255, e.g. 0.5 gives 127.5.
std::vector<float> scale_model_output(std::span<const float> values, float factor) {
  std::vector<float> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = values[i] * factor;
  return out;
}

// Example: 127.5 becomes 127 and 254.97 becomes 254, because the cast truncates. 306 becomes 255,
// and -0.1 or NaN becomes 0.
std::vector<std::uint8_t> quantize_matte(std::span<const float> scaled) {
  std::vector<std::uint8_t> out(scaled.size());
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    const float p = scaled[i];
    // Written so that NaN fails the first test and lands on 0.
    if (!(p > 0.0f)) {
      out[i] = 0;
    } else if (p > 255.0f) {
      out[i] = 255;
    } else {
      out[i] = static_cast<std::uint8_t>(p);
    }
  }
  return out;
}

Result<Matte> build_matte(std::span<const float> model_values) {
  // A longer output is accepted; only a shorter one fails, with both counts in the message.
  if (model_values.size() < MATTE_BYTES) {
    return std::unexpected(Error(fmt::format("Model output has {} values, expected at least {}",
                                             model_values.size(), MATTE_BYTES)));
  }
  // Anything past the 512 x 512 values belongs to no pixel.
  std::vector<float> scaled = scale_model_output(model_values.first(MATTE_BYTES), 255.0f);
  std::vector<std::uint8_t> bytes = quantize_matte(scaled);
  scaled = {};
  return Matte::from_bytes(std::move(bytes));
}

imaging::Image build_matte_image(std::uint32_t width, std::uint32_t height, const Matte& matte) {
  // Clamping keeps every `at(x, y)` inside the matte. A request for 600 x 300 gives 512 x 300,
  // i.e. the matte's top 300 rows at full width.
  width = std::min(width, MODEL_INPUT_SIZE);
  height = std::min(height, MODEL_INPUT_SIZE);
  imaging::Image image = imaging::Image::uninitialized(width, height, imaging::PixelFormat::L8);
  std::uint8_t* out = image.bytes().data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) out[std::size_t{y} * width + x] = matte.at(x, y);
  }
  return image;
}

imaging::Image build_background_layer(std::uint32_t width, std::uint32_t height,
                                      cli::BackgroundColor colour, const Matte& matte) {
  width = std::min(width, MODEL_INPUT_SIZE);
  height = std::min(height, MODEL_INPUT_SIZE);
  // The layer is filled row after row as width * 4 bytes, with no padding between rows.
  imaging::Image layer = imaging::Image::uninitialized(width, height, imaging::PixelFormat::Rgba8);
  std::uint8_t* out = layer.bytes().data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = out + 4 * (std::size_t{y} * width + x);
      p[0] = colour.red;
      p[1] = colour.green;
      p[2] = colour.blue;
      // Inverted so the subject shows through. Matte 255 gives alpha 0, so the colour is invisible
      // there; matte 0 gives alpha 255, so the colour is opaque. Matte 200 gives alpha 55.
      p[3] = static_cast<std::uint8_t>(255 - matte.at(x, y));
    }
  }
  return layer;
}

void apply_matte_as_alpha(imaging::Image& rgba, const imaging::Image& mask) {
  // A wrong format in either image makes the call a silent no-op, not an error.
  if (rgba.format() != imaging::PixelFormat::Rgba8 || mask.format() != imaging::PixelFormat::L8) {
    return;
  }
  // Covers only the overlap, so a smaller mask changes just the top-left part of `rgba`. Rows step
  // by `row_bytes` in both images.
  const std::size_t width = std::min(rgba.width(), mask.width());
  const std::size_t height = std::min(rgba.height(), mask.height());
  std::uint8_t* out = rgba.bytes().data();
  const std::uint8_t* in = mask.bytes().data();
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = out + y * rgba.row_bytes();
    const std::uint8_t* mask_row = in + y * mask.row_bytes();
    for (std::size_t x = 0; x < width; ++x) row[4 * x + 3] = mask_row[x];
  }
}

namespace {

void composite_opaque(imaging::Image& photo, std::uint32_t W, std::uint32_t H,
                      cli::BackgroundColor colour, const Matte& matte) {
  imaging::Image stretched;
  {
    // The layer is built at full model size and only then stretched. Its scope ends before the
    // blend, so just one of the two large images is alive at a time.
    const imaging::Image layer = build_background_layer(MODEL_INPUT_SIZE, MODEL_INPUT_SIZE, colour, matte);
    // The same bytes as the stretch and blend below, without the full-size
    // stretched layer in between.
    if (imaging::detail::fast_paths_enabled() && imaging::detail::stretch_blend_over_fast(photo, layer, W, H)) {
      return;
    }
    stretched = imaging::resample_lanczos3(layer, W, H);
  }
  // Blends into `photo` in place, so the photograph keeps its own format and size.
  imaging::blend_over(photo, stretched);
}

void composite_translucent(imaging::Image& photo, std::uint32_t W, std::uint32_t H,
                           imaging::Rgba colour, const Matte& matte) {
  // The matte is stretched to W x H with the same Lanczos3 resampling the opaque path applies to
  // its colour layer.
  const imaging::Image mask = [&] {
    const imaging::Image matte_image = build_matte_image(MODEL_INPUT_SIZE, MODEL_INPUT_SIZE, matte);
    return imaging::resample_lanczos3(matte_image, W, H);
  }();
  // The fast path is only tried when the photograph already measures W x H; any other size always
  // takes the general steps.
  if (imaging::detail::fast_paths_enabled() && photo.width() == W && photo.height() == H) {
    // The same bytes as the steps below, without the full-size subject and
    // colour images in between.
    if (imaging::detail::composite_masked_over_colour_fast(photo, mask, colour)) return;
  }
  // The colour is filled with its own alpha. The subject, its alpha set from the stretched mask,
  // is then blended over it.
  imaging::Image colour_image = imaging::fill_rgba8(W, H, colour);
  {
    imaging::Image subject = imaging::convert_to_rgba8(photo);
    apply_matte_as_alpha(subject, mask);
    imaging::blend_over(colour_image, subject);
  }
  // The scope has already released the Rgba8 copy, so `photo` now becomes the blended colour
  // image, which is always Rgba8.
  photo = std::move(colour_image);
}

}  // namespace

Result<void> composite_background(imaging::Image& photo, std::uint32_t W, std::uint32_t H,
                                  std::span<const float> model_values, cli::BackgroundColor colour) {
  // A failed matte returns before either path runs, so `photo` is untouched.
  auto matte = build_matte(model_values);
  if (!matte) return std::unexpected(std::move(matte.error()));
  // Only full opacity takes the in-place path. Alpha 254 already goes the translucent way, with
  // the alpha handed to the fill colour.
  if (colour.alpha == 255) {
    composite_opaque(photo, W, H, colour, *matte);
  } else {
    composite_translucent(photo, W, H, {colour.red, colour.green, colour.blue, colour.alpha}, *matte);
  }
  return {};
}

}  // namespace tarnex::morvil_core
