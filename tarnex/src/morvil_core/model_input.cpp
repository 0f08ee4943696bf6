// The model input of one photograph: 512 x 512, 8-bit RGB, planes of (p - 127.5) / 127.5.
#include <algorithm>
#include <array>

#include "imaging/imaging.h"
#include "morvil_core/model_session.h"

namespace tarnex::morvil_core {

namespace {

// N(p) for each byte, computed once by the division itself: multiplying by the
// reciprocal of 127.5 would change the last bit of 126 of the 256 values.
const std::array<float, 256>& channel_values() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values{};
    for (std::size_t p = 0; p < values.size(); ++p) {
      values[p] = detail::normalize_channel(static_cast<std::uint8_t>(p));
    }
    return values;
  }();
  return table;
}

}  // namespace

ModelInput build_model_input(const platform_v618::imaging::Image& photograph) {
  namespace imaging = platform_v618::imaging;
  const imaging::Image resized = imaging::resample_lanczos3(photograph, MODEL_INPUT_SIZE, MODEL_INPUT_SIZE);
  const imaging::Image rgb = imaging::convert_to_rgb8(resized);
  const std::array<float, 256>& table = channel_values();

  ModelInput input;
  const std::span<float> values = input.values();
  float* red = values.data();
  float* green = red + MODEL_PLANE_VALUES;
  float* blue = green + MODEL_PLANE_VALUES;
  const std::span<const std::uint8_t> bytes = rgb.samples<std::uint8_t>();
  const std::size_t pixels = std::min(MODEL_PLANE_VALUES, rgb.pixel_count());
  for (std::size_t i = 0; i < pixels; ++i) {
    red[i] = table[bytes[3 * i]];
    green[i] = table[bytes[3 * i + 1]];
    blue[i] = table[bytes[3 * i + 2]];
  }
  return input;
}

}  // namespace tarnex::morvil_core
