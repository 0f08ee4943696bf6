// The model built into the executable (linked from the tarnex_model library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" const std::uint8_t tarnex_model_bytes[];
extern "C" const std::uint8_t tarnex_model_bytes_end[];

namespace tarnex::morvil_core {

/// The ONNX model bytes where they lie in the executable's read-only data.
inline std::span<const std::uint8_t> MODEL_BYTES() {
  return {tarnex_model_bytes, static_cast<std::size_t>(tarnex_model_bytes_end - tarnex_model_bytes)};
}

}  // namespace tarnex::morvil_core
