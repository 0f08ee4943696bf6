// The embedded model on a real photograph.
#include <png.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_test_support.h"
#include "morvil_core/model/model_bytes.h"
#include "morvil_core/model_session.h"

namespace tarnex::morvil_core {
namespace {

using testing::CapturedFd;

struct Rgb8Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

/// Reads a PNG as 8-bit RGB with libpng itself, independently of the program's decoders.
Rgb8Picture read_png_rgb8(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgb8Picture picture;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
    picture.pixels.clear();
    return picture;
  }
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

struct Box {
  std::uint32_t x0, y0, x1, y1;  // half-open
};

double mean_over(std::span<const float> matte, Box box) {
  double sum = 0;
  for (std::uint32_t y = box.y0; y < box.y1; ++y) {
    for (std::uint32_t x = box.x0; x < box.x1; ++x) {
      sum += matte[std::size_t{y} * MODEL_INPUT_SIZE + x];
    }
  }
  return sum / (static_cast<double>(box.x1 - box.x0) * static_cast<double>(box.y1 - box.y0));
}

TEST(EmbeddedModel, SeparatesTheSubjectOfARealPortrait) {
  ASSERT_GT(MODEL_BYTES().size(), 1'000'000u);

  CapturedFd err(2);
  auto session = build_session();
  const std::string err_text = err.stop();
  ASSERT_TRUE(session.has_value()) << session.error().message;
  EXPECT_EQ(err_text, "");

  ASSERT_EQ(session->inputs().size(), 1u);
  EXPECT_EQ(session->inputs()[0].name, "input");
  EXPECT_EQ(session->inputs()[0].element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  EXPECT_EQ(session->inputs()[0].dimensions, (std::vector<std::int64_t>{1, 3, 512, 512}));
  ASSERT_EQ(session->outputs().size(), 1u);
  EXPECT_EQ(session->outputs()[0].name, "output");
  EXPECT_EQ(session->outputs()[0].element_type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  EXPECT_EQ(session->outputs()[0].dimensions, (std::vector<std::int64_t>{1, 1, 512, 512}));

  // astronaut.png is 512 x 512 already: its bytes go into the planes as they are.
  const Rgb8Picture photo = read_png_rgb8(std::string(TARNEX_SOURCE_DIR) + "/samples/astronaut.png");
  ASSERT_EQ(photo.width, 512u);
  ASSERT_EQ(photo.height, 512u);
  ModelInput input;
  auto values = input.values();
  for (std::size_t i = 0; i < MODEL_PLANE_VALUES; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      values[c * MODEL_PLANE_VALUES + i] = (static_cast<float>(photo.pixels[3 * i + c]) - 127.5f) / 127.5f;
    }
  }

  auto output = run_inference(*session, input);
  ASSERT_TRUE(output.has_value()) << output.error().message;
  EXPECT_EQ(output->shape(), (std::vector<std::int64_t>{1, 1, 512, 512}));
  const std::span<const float> matte = output->values();
  ASSERT_EQ(matte.size(), MODEL_PLANE_VALUES);
  for (float v : matte) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }

  // Boxes checked by eye on the photograph: her face and her suit; the wall
  // between her head and the shuttle model, the flag, the corner right of the shuttle.
  const Box subject[] = {{180, 60, 270, 160}, {60, 320, 260, 480}};
  const Box background[] = {{310, 0, 350, 140}, {0, 0, 60, 180}, {465, 0, 512, 120}};
  for (const Box& box : subject) {
    EXPECT_GT(mean_over(matte, box), 0.9) << box.x0 << "," << box.y0;
  }
  for (const Box& box : background) {
    EXPECT_LT(mean_over(matte, box), 0.1) << box.x0 << "," << box.y0;
  }
}

}  // namespace
}  // namespace tarnex::morvil_core
