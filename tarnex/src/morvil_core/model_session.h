// The segmentation model: its ONNX Runtime session, its input and one inference.
#pragma once

#include <onnxruntime_c_api.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "morvil_core/model_size.h"
#include "os/error.h"

namespace tarnex::morvil_core {

using platform_v618::Error;
using platform_v618::Result;


/// The network's input [1, 3, 512, 512], row-major: element [0, c, y, x] at
/// c * 262,144 + y * 512 + x; planes red, green, blue; values -1 to 1.
class ModelInput {
 public:
  static constexpr std::size_t kValueCount = 3 * MODEL_PLANE_VALUES;

  /// All zeros.
  ModelInput() : values_(kValueCount) {}

  std::span<float> values() { return values_; }
  std::span<const float> values() const { return values_; }

 private:
  std::vector<float> values_;
};

/// One input or output of a session, as ONNX Runtime describes it.
struct ValueDescription {
  std::string name;
  ONNXType kind = ONNX_TYPE_UNKNOWN;
  /// For a tensor: its element type and dimensions (-1 for a free dimension).
  ONNXTensorElementDataType element_type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::vector<std::int64_t> dimensions;
};

/// An ONNX Runtime session with the descriptions of its inputs and outputs.
/// Move-only; releasing it releases the session and ends its thread pool. The
/// process-wide environment it was made in outlives it.
class ModelSession {
 public:
  ModelSession(ModelSession&& other) noexcept;
  ModelSession& operator=(ModelSession&& other) noexcept;
  ModelSession(const ModelSession&) = delete;
  ModelSession& operator=(const ModelSession&) = delete;
  ~ModelSession();

  /// In the order ONNX Runtime gives them.
  const std::vector<ValueDescription>& inputs() const { return inputs_; }
  const std::vector<ValueDescription>& outputs() const { return outputs_; }
  OrtSession* session() const { return session_; }

 private:
  explicit ModelSession(OrtSession* session) : session_(session) {}
  friend Result<ModelSession> build_session_from(std::span<const std::uint8_t> model);

  OrtSession* session_ = nullptr;
  std::vector<ValueDescription> inputs_;
  std::vector<ValueDescription> outputs_;
};

/// The values of one Run, kept by output name, and a view of "output" inside
/// ONNX Runtime's own buffer. Move-only; the view lives as long as this object.
class ModelOutput {
 public:
  ModelOutput() = default;
  ModelOutput(ModelOutput&& other) noexcept;
  ModelOutput& operator=(ModelOutput&& other) noexcept;
  ModelOutput(const ModelOutput&) = delete;
  ModelOutput& operator=(const ModelOutput&) = delete;
  ~ModelOutput();

  /// The float32 values of "output", row-major, in place.
  std::span<const float> values() const { return values_; }
  /// The shape of "output" as ONNX Runtime reports it.
  const std::vector<std::int64_t>& shape() const { return shape_; }

 private:
  friend Result<ModelOutput> run_inference(const ModelSession& session, const ModelInput& input);

  void release();

  std::vector<std::pair<std::string, OrtValue*>> results_;
  std::vector<std::int64_t> shape_;
  std::span<const float> values_;
};

/// Builds the session from the embedded model (model/build_session.cpp; linked
/// through the tarnex_model library only).
Result<ModelSession> build_session();

/// Builds a session from ONNX model bytes, handed to ONNX Runtime in place; the
/// bytes must outlive the call. Errors name the failed step followed by ONNX
/// Runtime's message, e.g. "Failed to create ONNX Runtime session: ...".
Result<ModelSession> build_session_from(std::span<const std::uint8_t> model);

/// The model input of a photograph in any pixel format: Lanczos3 to 512 x 512,
/// 8-bit RGB, each byte p as (p - 127.5) / 127.5.
ModelInput build_model_input(const platform_v618::imaging::Image& photograph);

/// Runs the session on a copy of `input` (input "input", every output of the
/// session). Errors: "Failed to run inference on model: ..." and the others of
/// each step; "Data type mismatch: was Int64, tried to convert to Float32" for an
/// "output" that is not float.
Result<ModelOutput> run_inference(const ModelSession& session, const ModelInput& input);

namespace detail {

/// ONNX Runtime's message as UTF-8 text; a fixed sentence when it is not valid UTF-8.
std::string runtime_message(const char* message);

/// "Float32", "Int64", ... for the element types that have a name; empty otherwise.
std::string_view element_type_name(ONNXTensorElementDataType type);

/// N(p) = (p - 127.5) / 127.5 in float, a division as written.
inline float normalize_channel(std::uint8_t p) {
  return (static_cast<float>(p) + -127.5f) / 127.5f;
}

}  // namespace detail

}  // namespace tarnex::morvil_core
