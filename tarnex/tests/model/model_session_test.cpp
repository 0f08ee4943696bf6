// Session building and inference against tiny generated models.
#include "morvil_core/model_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_test_support.h"

namespace tarnex::morvil_core {
namespace {

using testing::CapturedFd;
using testing::test_model;

/// An input whose element i holds i / 786,432: every value tells its index.
ModelInput index_coded_input() {
  // ModelInput default-constructs with its full value buffer, and values() gives writable access
  // to it, so the loop fills every element in place.
  ModelInput input;
  auto values = input.values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Dividing by the size keeps each value in [0, 1): element 0 holds 0 and element 3 holds 3 /
    // 786,432. An output that is shifted or reordered therefore shows up as mismatches.
    values[i] = static_cast<float>(i) / static_cast<float>(values.size());
  }
  return input;
}

TEST(BuildSession, BytesThatAreNoModelFailWithTheRuntimesMessage) {
  const auto bytes = test_model("no_model");
  // read_file gives empty bytes when the file cannot be opened. This guard keeps the test from
  // turning into a second EmptyBytesFail.
  ASSERT_FALSE(bytes.empty());
  auto session = build_session_from(bytes);
  ASSERT_FALSE(session.has_value());
  const std::string prefix = "Failed to create ONNX Runtime session: ";
  EXPECT_TRUE(session.error().message.starts_with(prefix)) << session.error().message;
  // The runtime's own text must follow the prefix, not just the prefix alone.
  EXPECT_GT(session.error().message.size(), prefix.size());
  // A failed build carries no chained causes.
  EXPECT_TRUE(session.error().causes.empty());
}

TEST(BuildSession, EmptyBytesFail) {
  auto session = build_session_from({});
  ASSERT_FALSE(session.has_value());
  EXPECT_TRUE(session.error().message.starts_with("Failed to create ONNX Runtime session: "))
      << session.error().message;
}

// A model with no inputs is refused with this exact text rather than with a runtime-prefixed
// message.
TEST(BuildSession, ModelWithoutInputsIsRefused) {
  const auto bytes = test_model("no_inputs");
  auto session = build_session_from(bytes);
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().message, "Failed to get input or output count: No nodes in model");
}

TEST(BuildSession, DescribesInputsAndOutputs) {
  // This model is used here only for its descriptions; its output type matters in
  // Int64OutputGivesTheMismatchText.
  const auto bytes = test_model("int64_output");
  auto session = build_session_from(bytes);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  ASSERT_EQ(session->inputs().size(), 1u);
  ASSERT_EQ(session->outputs().size(), 1u);
  const ValueDescription& in = session->inputs()[0];
  EXPECT_EQ(in.name, "input");
  EXPECT_EQ(in.kind, ONNX_TYPE_TENSOR);
  EXPECT_EQ(in.element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  EXPECT_EQ(in.dimensions, (std::vector<std::int64_t>{1, 3, 512, 512}));
  const ValueDescription& out = session->outputs()[0];
  EXPECT_EQ(out.name, "output");
  EXPECT_EQ(out.element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
  EXPECT_EQ(out.dimensions, (std::vector<std::int64_t>{1, 3, 512, 512}));
}

TEST(BuildSession, FreeDimensionsAreDescribedAsMinusOne) {
  const auto bytes = test_model("run_fails");
  auto session = build_session_from(bytes);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  // The batch, height and width axes of this model are free, so each is reported as -1; only the
  // channel count stays fixed at 3.
  EXPECT_EQ(session->inputs()[0].dimensions, (std::vector<std::int64_t>{-1, 3, -1, -1}));
}

TEST(RunInference, Int64OutputGivesTheMismatchText) {
  const auto bytes = test_model("int64_output");
  auto session = build_session_from(bytes);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  // The session builds, but the run fails when the int64 output is read as Float32, so the error
  // names both types.
  auto output = run_inference(*session, ModelInput());
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().message, "Data type mismatch: was Int64, tried to convert to Float32");
}

TEST(RunInference, FailingRunGivesTheRuntimesMessageAndKeepsTheSession) {
  const auto bytes = test_model("run_fails");
  auto session = build_session_from(bytes);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  const std::string prefix = "Failed to run inference on model: ";
  // Running twice shows that a failed run leaves the session usable: the second attempt fails the
  // same way instead of crashing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto output = run_inference(*session, ModelInput());
    ASSERT_FALSE(output.has_value());
    EXPECT_TRUE(output.error().message.starts_with(prefix)) << output.error().message;
    EXPECT_GT(output.error().message.size(), prefix.size());
  }
}

TEST(RunInference, OutputIsReadInPlaceWithItsShapeAndAllItsValues) {
  const auto bytes = test_model("identity");
  auto session = build_session_from(bytes);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  ModelInput input = index_coded_input();
  auto output = run_inference(*session, input);
  ASSERT_TRUE(output.has_value()) << output.error().message;
  // More values than one 512 x 512 plane is no error here.
  EXPECT_EQ(output->shape(), (std::vector<std::int64_t>{1, 3, 512, 512}));
  // All 3 x 512 x 512 values come back, matching the input's count.
  ASSERT_EQ(output->values().size(), ModelInput::kValueCount);

  // The run read its own copy: changing the input afterwards changes nothing.
  std::fill(input.values().begin(), input.values().end(), -1.0f);
  const ModelInput expected = index_coded_input();
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < ModelInput::kValueCount; ++i) {
    // The bool adds as 0 or 1, so a broken run gives one failure with a count instead of hundreds
    // of thousands of failures.
    mismatches += output->values()[i] != expected.values()[i];
  }
  EXPECT_EQ(mismatches, 0u);

  // The values move with the ModelOutput.
  ModelOutput moved = std::move(*output);
  ASSERT_EQ(moved.values().size(), ModelInput::kValueCount);
  EXPECT_EQ(moved.values()[12345], expected.values()[12345]);
  // Moving the ModelOutput leaves the source with an empty value view.
  EXPECT_TRUE(output->values().empty());
}

TEST(RunInference, ResultsWithoutOutputAreAnError) {
  const auto bytes = test_model("no_output_named_output");
  auto session = build_session_from(bytes);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  ASSERT_EQ(session->outputs()[0].name, "result");
  auto output = run_inference(*session, ModelInput());
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().message, "The model gave no output named \"output\"");
}

TEST(RunInference, MovedFromSessionIsAnErrorNotACrash) {
  const auto bytes = test_model("identity");
  auto session = build_session_from(bytes);
  ASSERT_TRUE(session.has_value()) << session.error().message;
  ModelSession moved = std::move(*session);
  // The moved-from session gives an error result, while the session moved into still runs.
  EXPECT_FALSE(run_inference(*session, ModelInput()).has_value());
  EXPECT_TRUE(run_inference(moved, ModelInput()).has_value());
}

TEST(RuntimeLog, NothingOfTheRuntimeReachesStandardStreams) {
  const auto no_model = test_model("no_model");
  const auto run_fails = test_model("run_fails");
  // Both standard descriptors stay redirected across a failed build, a successful build and a
  // failed run, so the runtime's logging from all three is caught.
  CapturedFd err(2);
  CapturedFd out(1);
  EXPECT_FALSE(build_session_from(no_model).has_value());
  auto session = build_session_from(run_fails);
  ASSERT_TRUE(session.has_value());
  EXPECT_FALSE(run_inference(*session, ModelInput()).has_value());
  // Stopping restores the descriptors before anything is compared, so gtest's own output is not
  // captured.
  const std::string out_text = out.stop();
  const std::string err_text = err.stop();
  EXPECT_EQ(err_text, "");
  EXPECT_EQ(out_text, "");
}

TEST(RuntimeMessage, InvalidUtf8IsReplacedBySentence) {
  const std::string sentence = "ONNX Runtime gave an error message that is not valid UTF-8";
  struct Case {
    const char* message;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain text", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},  // two, three and four bytes
      {"\xef\xbf\xbf \xf4\x8f\xbf\xbf", true},              // U+FFFF, U+10FFFF
      {"\xff", false},
      {"cut \xc3", false},                    // sequence cut short
      {"\xe2\x82", false},
      {"\xc0\xaf", false},                    // overlong "/"
      {"\xe0\x80\xaf", false},                // overlong, three bytes
      {"\xed\xa0\x80", false},                // surrogate U+D800
      {"\xf4\x90\x80\x80", false},            // above U+10FFFF
      {"\x80 lone continuation", false},
  };
  for (const Case& c : cases) {
    // Valid text passes through unchanged, and the empty string counts as valid. Any invalid
    // sequence replaces the whole message with the fixed sentence instead of repairing it.
    EXPECT_EQ(detail::runtime_message(c.message), c.valid ? std::string(c.message) : sentence)
        << "message: " << c.message;
  }
}

}  // namespace
}  // namespace tarnex::morvil_core
