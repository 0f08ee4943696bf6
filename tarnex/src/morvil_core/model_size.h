// The edge of the model's square input and output, shared by the model and the matte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnex::morvil_core {

/// Edge of the model's square input and output, and of the matte.
inline constexpr std::uint32_t MODEL_INPUT_SIZE = 512;
/// Values of one 512 x 512 plane.
inline constexpr std::size_t MODEL_PLANE_VALUES = std::size_t{MODEL_INPUT_SIZE} * MODEL_INPUT_SIZE;

}  // namespace tarnex::morvil_core
