// The matte from the model's output, and the photograph composited over the
// background colour with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cli/cli.h"
#include "imaging/image.h"
#include "imaging/imaging.h"
#include "morvil_core/model_size.h"
#include "os/error.h"

namespace tarnex::morvil_core {

/// Entries of a matte: MODEL_INPUT_SIZE rows of MODEL_INPUT_SIZE.
inline constexpr std::size_t MATTE_BYTES = MODEL_PLANE_VALUES;

/// Subject coverage at the model's size: entry y * 512 + x is pixel (x, y),
/// 0 background, 255 subject.
class Matte {
 public:
  /// Takes over `bytes`; fails unless they are exactly MATTE_BYTES.
  static platform_v618::Result<Matte> from_bytes(std::vector<std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
    return bytes_[std::size_t{y} * MODEL_INPUT_SIZE + x];
  }

 private:
  explicit Matte(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::vector<std::uint8_t> bytes_;
};

/// Each value times `factor`, one 32-bit float multiplication each.
std::vector<float> scale_model_output(std::span<const float> values, float factor);

/// Each value clamped to 0..255 and cut to a byte (no rounding); NaN and minus
/// infinity give 0, plus infinity 255.
std::vector<std::uint8_t> quantize_matte(std::span<const float> scaled);

/// The matte of the model's output: its first MATTE_BYTES values, row by row,
/// times 255 and quantised. Fails when the output holds fewer values.
platform_v618::Result<Matte> build_matte(std::span<const float> model_values);

/// The one-channel (L8) image of the matte, `width` x `height` (each at most
/// MODEL_INPUT_SIZE, larger values are cut to it).
platform_v618::imaging::Image build_matte_image(std::uint32_t width, std::uint32_t height,
                                                const Matte& matte);

/// The Rgba8 layer (r, g, b, 255 - m) over the matte; the colour's own alpha
/// is not used. Sizes as for build_matte_image.
platform_v618::imaging::Image build_background_layer(std::uint32_t width, std::uint32_t height,
                                                     cli::BackgroundColor colour, const Matte& matte);

/// Sets the alpha byte of each pixel of the Rgba8 `rgba` to the L8 `mask`'s
/// byte at the same place; red, green and blue stay. Pixels the mask does not
/// reach, and images in other formats, are left alone.
void apply_matte_as_alpha(platform_v618::imaging::Image& rgba,
                          const platform_v618::imaging::Image& mask);

/// Replaces the background of `photo` (W x H, any format) by `colour`.
/// Alpha 255: the colour layer is stretched over the photograph, which keeps
/// its format. Any other alpha: the stretched matte becomes the alpha of an
/// Rgba8 copy of the photograph, drawn over the plain colour; that Rgba8 image
/// replaces `photo`. Fails only when the model output holds fewer than
/// MATTE_BYTES values, leaving `photo` unchanged.
platform_v618::Result<void> composite_background(platform_v618::imaging::Image& photo,
                                                 std::uint32_t W, std::uint32_t H,
                                                 std::span<const float> model_values,
                                                 cli::BackgroundColor colour);

}  // namespace tarnex::morvil_core
