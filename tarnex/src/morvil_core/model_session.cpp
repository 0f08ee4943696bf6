// The ONNX Runtime session of the segmentation model and one inference on it.
#include "morvil_core/model_session.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "os/library.h"
#include "os/system.h"

namespace tarnex::morvil_core {

namespace {

// The version asked of the runtime's GetApi below; a runtime that gives no table for it makes
// every session build fail with "ONNX Runtime does not provide API version 17".
constexpr std::uint32_t kApiVersion = 17;

#if defined(_WIN32)
// Loaded when the first session is built, not by the system loader at start-up: a PC
// without the Visual C++ runtime that onnxruntime.dll needs still gets help, usage
// errors and a message that says what is missing.
Result<const OrtApiBase*> runtime_api_base() {
  using GetApiBase = const OrtApiBase*(ORT_API_CALL*)();
  // The lookup's error says whether the file itself is absent (`missing`) and in which folder it
  // was sought; these pick the message below.
  auto function = platform_v618::os::library_symbol_beside_executable(L"onnxruntime.dll", "OrtGetApiBase");
  if (!function && function.error().missing) {
    // No cause: the system says the same of a DLL whose Visual C++ runtime is missing.
    return std::unexpected(Error(fmt::format(
        "onnxruntime.dll is missing from {}: tarnex.exe needs onnxruntime.dll beside it, in the same folder",
        function.error().folder)));
  }
  // Any other load failure keeps the system's own message as the error's cause.
  if (!function) {
    return std::unexpected(Error(
        "Failed to load onnxruntime.dll from the program's folder. ONNX Runtime needs the Microsoft Visual C++ "
        "Redistributable for Visual Studio 2015-2022 (x64); if it is missing, install it from "
        "https://aka.ms/vs/17/release/vc_redist.x64.exe",
        {function.error().message}));
  }
  // Calls the located OrtGetApiBase through the expected function type.
  return reinterpret_cast<GetApiBase>(*function)();
}
#else
// Elsewhere the runtime is linked directly, so this step cannot fail.
Result<const OrtApiBase*> runtime_api_base() { return OrtGetApiBase(); }
#endif

/// The API table, fetched by the first session build of the process and kept; the
/// error says why there is none.
const Result<const OrtApi*>& runtime_api_table() {
  // Initialized once per process, failure included: after a failed load, every later build returns
  // the same error without trying to load again.
  static const Result<const OrtApi*> table = []() -> Result<const OrtApi*> {
    auto base = runtime_api_base();
    if (!base) return std::unexpected(std::move(base.error()));
    const OrtApi* api = (*base)->GetApi(kApiVersion);
    if (api == nullptr) {
      return std::unexpected(Error(fmt::format("ONNX Runtime does not provide API version {}", kApiVersion)));
    }
    return api;
  }();
  return table;
}

/// The API table once a session exists, which needed it.
const OrtApi* runtime_api() { return runtime_api_table().value_or(nullptr); }

// Made by the first session build; the process keeps it until it ends. One session
// is built per run and never two at once, so no lock guards it.
OrtEnv* g_environment = nullptr;

// ONNX Runtime's own messages go nowhere: not the log file, not a console stream.
void ORT_API_CALL discard_runtime_log(void* /*param*/, OrtLoggingLevel /*severity*/,
                                      const char* /*category*/, const char* /*logid*/,
                                      const char* /*code_location*/, const char* /*message*/) {}

// Deleters for the unique_ptr aliases below; they call through runtime_api(), so each owner is
// created only after runtime_api_table() has succeeded, which is what keeps runtime_api() from
// being null here.
struct SessionOptionsRelease {
  void operator()(OrtSessionOptions* p) const { runtime_api()->ReleaseSessionOptions(p); }
};
struct TypeInfoRelease {
  void operator()(OrtTypeInfo* p) const { runtime_api()->ReleaseTypeInfo(p); }
};
struct TensorInfoRelease {
  void operator()(OrtTensorTypeAndShapeInfo* p) const { runtime_api()->ReleaseTensorTypeAndShapeInfo(p); }
};
struct MemoryInfoRelease {
  void operator()(OrtMemoryInfo* p) const { runtime_api()->ReleaseMemoryInfo(p); }
};
struct ValueRelease {
  void operator()(OrtValue* p) const { runtime_api()->ReleaseValue(p); }
};

using SessionOptionsPtr = std::unique_ptr<OrtSessionOptions, SessionOptionsRelease>;
using TypeInfoPtr = std::unique_ptr<OrtTypeInfo, TypeInfoRelease>;
using TensorInfoPtr = std::unique_ptr<OrtTensorTypeAndShapeInfo, TensorInfoRelease>;
using MemoryInfoPtr = std::unique_ptr<OrtMemoryInfo, MemoryInfoRelease>;
using ValuePtr = std::unique_ptr<OrtValue, ValueRelease>;

/// The error of a failed call: `prefix` and ONNX Runtime's message; releases the
/// status. Nothing when the call succeeded.
std::optional<Error> status_error(OrtStatus* status, std::string_view prefix) {
  // The C API reports success with a null status.
  if (status == nullptr) {
    return std::nullopt;
  }
  const OrtApi& api = *runtime_api();
  std::string text(prefix);
  // Passed through runtime_message, so a message that is not valid UTF-8 becomes the fixed
  // sentence instead.
  text += detail::runtime_message(api.GetErrorMessage(status));
  // The status is consumed here; callers must not release it again.
  api.ReleaseStatus(status);
  return Error(std::move(text));
}

// E.g. null_pointer("TypeInfo") gives "`TypeInfo` should not be a null pointer"; used when a call
// succeeded but left its out-pointer empty.
Error null_pointer(std::string_view what) {
  return Error(fmt::format("`{}` should not be a null pointer", what));
}

/// Logical processors online; 0 when neither source knows, which leaves the
/// choice to ONNX Runtime.
int processor_count() {
  // Clamped to INT_MAX because SetIntraOpNumThreads takes an int; a count of 0 passes through as
  // 0.
  return static_cast<int>(std::min(platform_v618::os::processor_count(), static_cast<unsigned>(INT_MAX)));
}

/// The dimensions of a tensor description.
Result<std::vector<std::int64_t>> tensor_dimensions(const OrtTensorTypeAndShapeInfo* info) {
  const OrtApi& api = *runtime_api();
  // Two calls: the count sizes the vector, then the runtime fills it; a count of 0 gives an empty
  // vector.
  std::size_t count = 0;
  if (auto e = status_error(api.GetDimensionsCount(info, &count), "Failed to get dimensions count: ")) {
    return std::unexpected(std::move(*e));
  }
  std::vector<std::int64_t> dimensions(count);
  if (auto e = status_error(api.GetDimensions(info, dimensions.data(), count), "Failed to get dimensions: ")) {
    return std::unexpected(std::move(*e));
  }
  return dimensions;
}

/// Fills the kind and, for a tensor, the element type and dimensions from `type`.
std::optional<Error> describe_type(const OrtTypeInfo* type, ValueDescription& description) {
  const OrtApi& api = *runtime_api();
  if (auto e = status_error(api.GetOnnxTypeFromTypeInfo(type, &description.kind),
                            "Failed to get onnx type from type info: ")) {
    return e;
  }
  // Only a tensor fills element_type and dimensions; for a sequence or a map the nested types are
  // queried and released, leaving just `kind` set, so a failure in those queries still fails the
  // build.
  switch (description.kind) {
    case ONNX_TYPE_TENSOR: {
      const OrtTensorTypeAndShapeInfo* tensor = nullptr;
      if (auto e = status_error(api.CastTypeInfoToTensorInfo(type, &tensor),
                                "Failed to cast type info to tensor info: ")) {
        return e;
      }
      // This pointer is not released here; only the OrtTypeInfo objects below get a TypeInfoPtr.
      if (tensor == nullptr) {
        return null_pointer("CastTypeInfoToTensorInfo");
      }
      if (auto e = status_error(api.GetTensorElementType(tensor, &description.element_type),
                                "Failed to get tensor element type: ")) {
        return e;
      }
      auto dimensions = tensor_dimensions(tensor);
      if (!dimensions) {
        return std::move(dimensions.error());
      }
      description.dimensions = std::move(*dimensions);
      return std::nullopt;
    }
    case ONNX_TYPE_SEQUENCE: {
      const OrtSequenceTypeInfo* sequence = nullptr;
      if (auto e = status_error(api.CastTypeInfoToSequenceTypeInfo(type, &sequence),
                                "Failed to cast type info to sequence type info: ")) {
        return e;
      }
      OrtTypeInfo* element = nullptr;
      if (auto e = status_error(api.GetSequenceElementType(sequence, &element),
                                "Failed to get sequence element type: ")) {
        return e;
      }
      // Owned only so that it is released on return; its contents are not read.
      const TypeInfoPtr released(element);
      return std::nullopt;
    }
    case ONNX_TYPE_MAP: {
      const OrtMapTypeInfo* map = nullptr;
      if (auto e = status_error(api.CastTypeInfoToMapTypeInfo(type, &map),
                                "Failed to cast type info to map typ info: ")) {
        return e;
      }
      ONNXTensorElementDataType key = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
      if (auto e = status_error(api.GetMapKeyType(map, &key), "Failed to get map key type: ")) {
        return e;
      }
      OrtTypeInfo* value = nullptr;
      if (auto e = status_error(api.GetMapValueType(map, &value), "Failed to get map value type: ")) {
        return e;
      }
      // Same as for a sequence: the value type is fetched and released unread.
      const TypeInfoPtr released(value);
      return std::nullopt;
    }
    // Any other kind, such as unknown, fails the whole session build with its numeric ONNX type in
    // the message.
    default:
      return Error(fmt::format("Unsupported kind of model input or output: ONNX type {}",
                               static_cast<int>(description.kind)));
  }
}

// Chooses between the input and output variants of each runtime call in describe.
enum class Side { input, output };

/// Name and type of input or output `index`.
Result<ValueDescription> describe(OrtSession* session, OrtAllocator* allocator, Side side,
                                  std::size_t index) {
  const OrtApi& api = *runtime_api();
  ValueDescription description;

  // The runtime allocates the name with `allocator`; it is copied into the description and then
  // freed with the same allocator.
  char* name = nullptr;
  OrtStatus* status = side == Side::input ? api.SessionGetInputName(session, index, allocator, &name)
                                          : api.SessionGetOutputName(session, index, allocator, &name);
  if (auto e = status_error(status, "Failed to get input name: ")) {
    return std::unexpected(std::move(*e));
  }
  if (name == nullptr) {
    return std::unexpected(null_pointer("InputName"));
  }
  description.name = name;
  // A failure to free is released and otherwise ignored; the name has already been copied.
  if (OrtStatus* freed = api.AllocatorFree(allocator, name)) {
    api.ReleaseStatus(freed);
  }

  OrtTypeInfo* raw_type = nullptr;
  status = side == Side::input ? api.SessionGetInputTypeInfo(session, index, &raw_type)
                               : api.SessionGetOutputTypeInfo(session, index, &raw_type);
  if (auto e = status_error(status, "Failed to get type info: ")) {
    return std::unexpected(std::move(*e));
  }
  if (raw_type == nullptr) {
    return std::unexpected(null_pointer("TypeInfo"));
  }
  // Owned from here, so the type info is released on every return below, including the error
  // return from describe_type.
  TypeInfoPtr type(raw_type);
  if (auto e = describe_type(type.get(), description)) {
    return std::unexpected(std::move(*e));
  }
  return description;
}

}  // namespace

namespace detail {

// Checks each sequence by its lead byte, which fixes its length and the allowed range of the
// second byte. E.g. "é" is C3 A9: lead C3 gives length 2, A9 lies in 80–BF, so it is accepted.
// Leads C0, C1 and F5–FF are refused outright.
std::string runtime_message(const char* message) {
  if (message == nullptr) {
    return {};
  }
  std::string_view text(message);
  // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // E0 80 80 would be an overlong form; raising the second byte's floor to A0 refuses it.
      if (lead == 0xE0) low = 0xA0;
      // ED A0 80 would encode a surrogate; lowering the second byte's ceiling to 9F refuses it.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // F0 with a second byte below 90 would be overlong; F4 with one above 8F would pass
      // U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return "ONNX Runtime gave an error message that is not valid UTF-8";
    }
    // A sequence cut off by the end of the message.
    if (i + length > text.size()) {
      return "ONNX Runtime gave an error message that is not valid UTF-8";
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // Only the byte right after the lead has a narrowed range; later continuation bytes are
      // always 80–BF.
      const unsigned char lo = k == 1 ? low : 0x80;
      const unsigned char hi = k == 1 ? high : 0xBF;
      if (next < lo || next > hi) {
        return "ONNX Runtime gave an error message that is not valid UTF-8";
      }
    }
    i += length;
  }
  // A valid message is returned unchanged.
  return std::string(text);
}

// DOUBLE is reported as "Float64"; unlisted types give an empty view, which run_inference takes as
// the sign to print the numeric type instead.
std::string_view element_type_name(ONNXTensorElementDataType type) {
  switch (type) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: return "Float32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8: return "Uint8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8: return "Int8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16: return "Uint16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16: return "Int16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32: return "Int32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64: return "Int64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING: return "String";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL: return "Bool";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16: return "Float16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE: return "Float64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32: return "Uint32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64: return "Uint64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16: return "Bfloat16";
    default: return {};
  }
}

}  // namespace detail

// Leaves `other` holding a null session, so its destructor releases nothing and run_inference
// reports "The model session was moved away" for it.
ModelSession::ModelSession(ModelSession&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)),
      inputs_(std::move(other.inputs_)),
      outputs_(std::move(other.outputs_)) {}

// Releases the session held before taking over `other`'s; a self-move changes nothing.
ModelSession& ModelSession::operator=(ModelSession&& other) noexcept {
  if (this != &other) {
    if (session_ != nullptr) {
      runtime_api()->ReleaseSession(session_);
    }
    session_ = std::exchange(other.session_, nullptr);
    inputs_ = std::move(other.inputs_);
    outputs_ = std::move(other.outputs_);
  }
  return *this;
}

// A session exists only after the API table was fetched, so runtime_api() is not null here.
ModelSession::~ModelSession() {
  if (session_ != nullptr) {
    runtime_api()->ReleaseSession(session_);
  }
}

// The moved-from vector's contents are unspecified, so it is cleared to keep `other`'s destructor
// from releasing the same values a second time.
ModelOutput::ModelOutput(ModelOutput&& other) noexcept
    : results_(std::move(other.results_)),
      shape_(std::move(other.shape_)),
      values_(std::exchange(other.values_, {})) {
  other.results_.clear();
}

// Releases this object's own values before taking over `other`'s, then clears `other` for the same
// reason as the move constructor.
ModelOutput& ModelOutput::operator=(ModelOutput&& other) noexcept {
  if (this != &other) {
    release();
    results_ = std::move(other.results_);
    other.results_.clear();
    shape_ = std::move(other.shape_);
    values_ = std::exchange(other.values_, {});
  }
  return *this;
}

ModelOutput::~ModelOutput() { release(); }

// The view goes first because it points into a value released just below.
void ModelOutput::release() {
  values_ = {};
  for (auto& [name, value] : results_) {
    if (value != nullptr) {
      runtime_api()->ReleaseValue(value);
    }
  }
  results_.clear();
}

// Steps run in this order: API table, session options, process environment (first build only),
// session, allocator, counts, then one description per input and output. The first failure returns
// its error.
Result<ModelSession> build_session_from(std::span<const std::uint8_t> model) {
  const Result<const OrtApi*>& api_table = runtime_api_table();
  // The table is a shared static, so its error is copied, not moved.
  if (!api_table) return std::unexpected(api_table.error());
  const OrtApi& api = **api_table;

  OrtSessionOptions* raw_options = nullptr;
  constexpr std::string_view kOptionsFailed = "Failed to create ONNX Runtime session options: ";
  // Every options step shares this prefix, e.g. "Failed to create ONNX Runtime session options: "
  // followed by the runtime's message.
  if (auto e = status_error(api.CreateSessionOptions(&raw_options), kOptionsFailed)) {
    return std::unexpected(std::move(*e));
  }
  if (raw_options == nullptr) {
    return std::unexpected(null_pointer("CreateSessionOptions"));
  }
  // Released when this returns, after success or failure; the environment stays.
  SessionOptionsPtr options(raw_options);
  if (auto e = status_error(api.SetSessionGraphOptimizationLevel(options.get(), ORT_ENABLE_ALL), kOptionsFailed)) {
    return std::unexpected(std::move(*e));
  }
  // Intra-op threads follow the logical processor count; 0 leaves the number to the runtime.
  if (auto e = status_error(api.SetIntraOpNumThreads(options.get(), processor_count()), kOptionsFailed)) {
    return std::unexpected(std::move(*e));
  }

  // Created only once per process; a failed attempt leaves g_environment null, so the next build
  // tries again.
  if (g_environment == nullptr) {
    OrtEnv* environment = nullptr;
    // Verbose, so that ONNX Runtime hands every message to the function that drops it.
    if (auto e = status_error(api.CreateEnvWithCustomLogger(discard_runtime_log, nullptr, ORT_LOGGING_LEVEL_VERBOSE,
                                                            "default", &environment),
                              "Failed to create ONNX Runtime environment: ")) {
      return std::unexpected(std::move(*e));
    }
    if (environment == nullptr) {
      return std::unexpected(null_pointer("CreateEnvWithCustomLogger"));
    }
    g_environment = environment;
  }

  OrtSession* raw_session = nullptr;
  // The runtime reads the model from the caller's bytes; with build_session these are the
  // executable's embedded model.
  if (auto e = status_error(
          api.CreateSessionFromArray(g_environment, model.data(), model.size(), options.get(), &raw_session),
          "Failed to create ONNX Runtime session: ")) {
    return std::unexpected(std::move(*e));
  }
  if (raw_session == nullptr) {
    return std::unexpected(null_pointer("CreateSessionFromArray"));
  }
  // Owned from here on, so a failure while describing it releases it as well.
  ModelSession session(raw_session);

  // Used only to allocate the input and output names that describe copies and frees.
  OrtAllocator* allocator = nullptr;
  if (auto e = status_error(api.GetAllocatorWithDefaultOptions(&allocator),
                            "Failed to get the default allocator: ")) {
    return std::unexpected(std::move(*e));
  }
  if (allocator == nullptr) {
    return std::unexpected(null_pointer("GetAllocatorWithDefaultOptions"));
  }

  constexpr std::string_view kCountFailed = "Failed to get input or output count: ";
  std::size_t input_count = 0;
  std::size_t output_count = 0;
  if (auto e = status_error(api.SessionGetInputCount(raw_session, &input_count), kCountFailed)) {
    return std::unexpected(std::move(*e));
  }
  if (auto e = status_error(api.SessionGetOutputCount(raw_session, &output_count), kCountFailed)) {
    return std::unexpected(std::move(*e));
  }
  // A model without inputs or outputs is refused, e.g. "Failed to get input or output count: No
  // nodes in model".
  if (input_count == 0 || output_count == 0) {
    return std::unexpected(Error(std::string(kCountFailed) + "No nodes in model"));
  }

  // Described by index in the runtime's order; on the first failure `session` goes out of scope
  // and releases the OrtSession.
  for (std::size_t i = 0; i < input_count; ++i) {
    auto description = describe(raw_session, allocator, Side::input, i);
    if (!description) {
      return std::unexpected(std::move(description.error()));
    }
    session.inputs_.push_back(std::move(*description));
  }
  for (std::size_t i = 0; i < output_count; ++i) {
    auto description = describe(raw_session, allocator, Side::output, i);
    if (!description) {
      return std::unexpected(std::move(description.error()));
    }
    session.outputs_.push_back(std::move(*description));
  }
  return session;
}

Result<ModelOutput> run_inference(const ModelSession& session, const ModelInput& input) {
  // A ModelSession exists only after the table was fetched, so the pointer is not null.
  const OrtApi& api = *runtime_api();
  if (session.session() == nullptr) {
    return std::unexpected(Error("The model session was moved away"));
  }
  const std::span<const float> values = input.values();
  // Must be 3 × 262,144 = 786,432 values, the layout the shape below declares.
  if (values.size() != ModelInput::kValueCount) {
    return std::unexpected(Error(fmt::format("Model input holds {} values instead of {}", values.size(),
                                             ModelInput::kValueCount)));
  }

  // One slot per session output, all null so that Run fills each; declared outside the block so
  // the results outlive the input tensor.
  std::vector<OrtValue*> results(session.outputs().size(), nullptr);
  {
    // Declared in this order so they go as Run returns: the tensor, then its
    // buffer, then the memory description.
    OrtMemoryInfo* raw_memory = nullptr;
    if (auto e = status_error(api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &raw_memory),
                              "Failed to create memory info: ")) {
      return std::unexpected(std::move(*e));
    }
    if (raw_memory == nullptr) {
      return std::unexpected(null_pointer("CreateCpuMemoryInfo"));
    }
    MemoryInfoPtr memory(raw_memory);

    // ONNX Runtime reads the tensor in place: it gets a copy of its own.
    std::unique_ptr<float[]> buffer(new float[ModelInput::kValueCount]);
    std::copy(values.begin(), values.end(), buffer.get());

    // NCHW: one image, three planes of 512 × 512; the buffer passed is 786,432 × 4 = 3,145,728
    // bytes.
    const std::int64_t shape[] = {1, 3, MODEL_INPUT_SIZE, MODEL_INPUT_SIZE};
    OrtValue* raw_tensor = nullptr;
    if (auto e = status_error(
            api.CreateTensorWithDataAsOrtValue(memory.get(), buffer.get(), ModelInput::kValueCount * sizeof(float),
                                               shape, 4, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &raw_tensor),
            "Failed to create tensor with data: ")) {
      return std::unexpected(std::move(*e));
    }
    if (raw_tensor == nullptr) {
      return std::unexpected(null_pointer("CreateTensorWithDataAsOrtValue"));
    }
    ValuePtr tensor(raw_tensor);

    std::vector<const char*> output_names;
    for (const ValueDescription& output : session.outputs()) {
      output_names.push_back(output.name.c_str());
    }
    // The input is always named "input", whatever the session's own input descriptions say; every
    // session output is requested.
    const char* const input_names[] = {"input"};
    const OrtValue* const inputs[] = {tensor.get()};
    // No run options; output_names point into the session's descriptions, which stay alive for the
    // call.
    if (auto e = status_error(api.Run(session.session(), nullptr, input_names, inputs, 1, output_names.data(),
                                      output_names.size(), results.data()),
                              "Failed to run inference on model: ")) {
      // On failure, any values the runtime did fill are released, since nothing owns them yet.
      for (OrtValue* value : results) {
        if (value != nullptr) api.ReleaseValue(value);
      }
      return std::unexpected(std::move(*e));
    }
  }

  // All results are handed to `output` before anything else can fail, so each error return below
  // releases them through ~ModelOutput.
  ModelOutput output;
  OrtValue* value = nullptr;
  for (std::size_t i = 0; i < results.size(); ++i) {
    output.results_.emplace_back(session.outputs()[i].name, results[i]);
    // The first output named "output" is used; any later one of the same name is kept but not
    // viewed.
    if (session.outputs()[i].name == "output" && value == nullptr) {
      value = results[i];
    }
  }
  if (value == nullptr) {
    return std::unexpected(Error("The model gave no output named \"output\""));
  }

  OrtTensorTypeAndShapeInfo* raw_info = nullptr;
  if (auto e = status_error(api.GetTensorTypeAndShape(value, &raw_info), "Failed to get tensor type and shape: ")) {
    return std::unexpected(std::move(*e));
  }
  if (raw_info == nullptr) {
    return std::unexpected(null_pointer("GetTensorTypeAndShape"));
  }
  TensorInfoPtr info(raw_info);

  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  if (auto e = status_error(api.GetTensorElementType(info.get(), &type), "Failed to get tensor element type: ")) {
    return std::unexpected(std::move(*e));
  }
  // E.g. an Int64 "output" gives "Data type mismatch: was Int64, tried to convert to Float32"; a
  // type with no name gives its number.
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    const std::string_view name = detail::element_type_name(type);
    if (name.empty()) {
      return std::unexpected(Error(fmt::format(
          "Data type mismatch: was an unsupported element type ({}), tried to convert to Float32",
          static_cast<int>(type))));
    }
    return std::unexpected(Error(fmt::format("Data type mismatch: was {}, tried to convert to Float32", name)));
  }
  auto dimensions = tensor_dimensions(info.get());
  if (!dimensions) {
    return std::unexpected(std::move(dimensions.error()));
  }
  std::size_t count = 0;
  // The element count is the product of the dimensions, e.g. 512 × 512 = 262,144 for a shape of
  // [1, 1, 512, 512].
  if (auto e = status_error(api.GetTensorShapeElementCount(info.get(), &count),
                            "Failed to get tensor element count: ")) {
    return std::unexpected(std::move(*e));
  }
  void* data = nullptr;
  if (auto e = status_error(api.GetTensorMutableData(value, &data), "Failed to get tensor data: ")) {
    return std::unexpected(std::move(*e));
  }
  if (data == nullptr) {
    return std::unexpected(null_pointer("GetTensorMutableData"));
  }
  output.shape_ = std::move(*dimensions);
  // A view into the buffer of the OrtValue kept in results_; it stays valid until release() runs.
  output.values_ = std::span<const float>(static_cast<const float*>(data), count);
  return output;
}

}  // namespace tarnex::morvil_core
