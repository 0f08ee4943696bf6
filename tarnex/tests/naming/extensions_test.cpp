// Which file names count as JPEG and which as accepted graphic files.
#include "morvil_core/extensions.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnex::morvil_core {
namespace {

TEST(ExtensionSets, ExactMembers) {
  EXPECT_EQ(JPEG_EXTENSIONS(), (std::unordered_set<std::string>{"jpg", "jpeg"}));
  EXPECT_EQ(SUPPORTED_EXTENSIONS(),
            (std::unordered_set<std::string>{"jpg", "jpeg", "png", "webp", "bmp", "tif", "tiff"}));
}

TEST(ExtensionTests, ByFileName) {
  struct Case {
    std::string path;
    bool jpeg;
    bool supported;
  };
  // clang-format off
  const Case cases[] = {
    {"PHOTO.JPG",            true,  true},
    {"a.JpEg",               true,  true},
    {"scan.TIF",             false, true},
    {"scan.tiff",            false, true},
    {"x.WebP",               false, true},
    {"x.BMP",                false, true},
    {"x.png",                false, true},
    {"x.jpe",                false, false},
    {"x.jfif",               false, false},
    {"x.gif",                false, false},
    {"x.tga",                false, false},
    {"photo",                false, false},
    {".jpg",                 false, false},
    {"photo.",               false, false},
    {"a.JPG.",               false, false},
    {"a.jpg ",               false, false},
    {"archive.tar.jpeg",     true,  true},
    {"jpg.archive",          false, false},
    {"pictures/a.png/",      false, true},
    {"pictures/a.jpg/.",     true,  true},
    {"/abs/dir/b.Jpg",       true,  true},
    {"photos.jpg/..",        false, false},
    {"",                     false, false},
    {"/",                    false, false},
    {".",                    false, false},
    // On Linux a backslash belongs to the name.
    {"photos\\a.jpg",        true,  true},
    // Non-ASCII never matches: full-width JPG, the Kelvin sign (lowers to ASCII k),
    // a dotted capital I, a Latin-1 letter.
    {"x.\xEF\xBC\xAA\xEF\xBC\xB0\xEF\xBC\xA7", false, false},
    {"x.\xE2\x84\xAA",       false, false},
    {"x.T\xC4\xB0" "F",      false, false},
    {"x.jp\xC3\xA9",         false, false},
    // Only the extension must be valid UTF-8.
    {"\xFF\xFE.jpg",         true,  true},
    {"ph\xC3\x28o.PNG",      false, true},
    {"a.jp\xFF",             false, false},
    {"a.\xFF",               false, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    std::filesystem::path p(c.path);
    EXPECT_EQ(is_jpeg_extension(p), c.jpeg);
    EXPECT_EQ(is_supported_extension(p), c.supported);
  }
}

}  // namespace
}  // namespace tarnex::morvil_core
