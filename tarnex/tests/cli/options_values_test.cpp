// The value parsers of --output-format, --background and --jpeg-quality.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "cli/cli.h"

namespace tarnex::cli {
namespace {

namespace cmdline = platform_v618::cmdline;

TEST(OutputFormatValues, AreTheFiveFormatsInOrder) {
  const auto& values = output_format_values();
  ASSERT_EQ(values.size(), 5u);
  const char* texts[] = {"jpg", "png", "webp", "bmp", "tiff"};
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(output_format_text(values[i]), texts[i]);
}

TEST(ParseOutputFormat, MatchesWholeTextsWithAsciiCaseFolding) {
  struct Case {
    const char* text;
    bool ignore_case;
    std::optional<OutputFormat> expected;
  };
  const Case cases[] = {
      {"jpg", true, OutputFormat::Jpg},   {"JPG", true, OutputFormat::Jpg},
      {"Png", true, OutputFormat::Png},   {"WEBP", true, OutputFormat::Webp},
      {"tiff", true, OutputFormat::Tiff}, {"bmp", false, OutputFormat::Bmp},
      {"JPG", false, std::nullopt},       {"jpeg", true, std::nullopt},
      {"tif", true, std::nullopt},        {"xyz", true, std::nullopt},
      {" png", true, std::nullopt},       {"png ", true, std::nullopt},
      {"", true, std::nullopt},           {"pn", true, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_output_format(c.text, c.ignore_case);
    if (c.expected) {
      EXPECT_EQ(parsed, *c.expected) << c.text;
    } else {
      // A refused text is reported with the invalid_value kind, so the caller sees which refusals
      // came from the format list and not from some other check.
      ASSERT_FALSE(parsed.has_value()) << c.text;
      EXPECT_EQ(parsed.error().kind, cmdline::ValueError::Kind::invalid_value);
    }
  }
}

// The percentage rows check rounding of pct × 255: 90% gives 229.5, which becomes 230; 50% gives
// 127.5, which becomes 128; 10% gives 25.5, which becomes 26; 25% gives 63.75, which becomes 64.
TEST(ParseBackgroundColor, EdgeCaseTable) {
  struct Case {
    const char* text;
    std::optional<BackgroundColor> expected;
  };
  // Out-of-range integers are clamped, so 300 becomes 255 and -5 becomes 0. Mixing a percentage
  // with plain numbers is refused. The "/ 50%" alpha rounds 127.5 to 128, and "none" counts as 0.
  const Case cases[] = {
      {"rgb(90%,90%,90%)", BackgroundColor{230, 230, 230, 255}},
      {"rgb(50%,50%,50%)", BackgroundColor{128, 128, 128, 255}},
      {"rgb(10%,10%,10%)", BackgroundColor{26, 26, 26, 255}},
      {"rgb(25%,25%,25%)", BackgroundColor{64, 64, 64, 255}},
      {"#fff", BackgroundColor{255, 255, 255, 255}},
      {"#0000ff80", BackgroundColor{0, 0, 255, 128}},
      {"white", BackgroundColor{255, 255, 255, 255}},
      {"WHITE", BackgroundColor{255, 255, 255, 255}},
      {"RGB(255,255,255)", BackgroundColor{255, 255, 255, 255}},
      {"transparent", BackgroundColor{0, 0, 0, 0}},
      {"rgba(0,0,0,0)", BackgroundColor{0, 0, 0, 0}},
      {"rgb(255 0 0 / 50%)", BackgroundColor{255, 0, 0, 128}},
      {"rgb(none 0 0)", BackgroundColor{0, 0, 0, 255}},
      {"rgb(300,-5,0)", BackgroundColor{255, 0, 0, 255}},
      {"#12345", std::nullopt},
      {"rgb(100%,0,0)", std::nullopt},
      {" red", std::nullopt},
      {"red ", std::nullopt},
      {"rgb(0,0,0) ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_background_color(c.text);
    if (c.expected) {
      EXPECT_EQ(parsed, *c.expected) << c.text;
    } else {
      // Every refusal carries the same text, "Invalid color", whether the input has a stray space,
      // a five-digit hex or is empty.
      EXPECT_EQ(parsed, std::unexpected(std::string("Invalid color"))) << c.text;
    }
  }
}

TEST(ParseBackgroundColor, IntegerChannelsComeBackUnchanged) {
  for (int n = 0; n <= 255; ++n) {
    // Each n from 0 to 255 is written three times as "rgb(n,n,n)". It must come back as that exact
    // byte with alpha 255, so plain integers are never rescaled.
    const std::string text = "rgb(" + std::to_string(n) + "," + std::to_string(n) + "," +
                             std::to_string(n) + ")";
    const auto byte = static_cast<std::uint8_t>(n);
    EXPECT_EQ(parse_background_color(text), (BackgroundColor{byte, byte, byte, 255})) << text;
  }
}

TEST(ParseBackgroundColor, ShortHexDigitsAreTimesSeventeen) {
  const char* digits = "0123456789abcdef";
  for (int d = 0; d < 16; ++d) {
    // Four equal digits make the #RGBA form, so the alpha channel is expanded the same way as the
    // colour channels.
    const std::string text = std::string("#") + digits[d] + digits[d] + digits[d] + digits[d];
    // A short hex digit d stands for the byte d × 17. For example, 'a' is 10, which gives 170, and
    // 'f' is 15, which gives 255.
    const auto byte = static_cast<std::uint8_t>(d * 17);
    EXPECT_EQ(parse_background_color(text), (BackgroundColor{byte, byte, byte, byte})) << text;
  }
}

TEST(BackgroundValueParser, RefusesBytesThatAreNotUtf8) {
  // The trailing 0xFF byte cannot occur in UTF-8, so the text is refused as invalid_utf8 before
  // any colour parsing. In contrast, "nope" below is valid text that fails as a colour, giving the
  // validation kind.
  EXPECT_EQ(background_value_parser("#fff\xff").error().kind, cmdline::ValueError::Kind::invalid_utf8);
  const auto refused = background_value_parser("nope");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, cmdline::ValueError::Kind::validation);
  EXPECT_EQ(refused.error().reason, "Invalid color");
}

TEST(ParseJpegQuality, BoundariesAndIntegerErrors) {
  const std::string too_large = "number too large to fit in target type";
  const std::string too_small = "number too small to fit in target type";
  const std::string digit = "invalid digit found in string";
  struct Case {
    std::string text;
    std::expected<std::uint8_t, std::string> expected;
  };
  // INT_MAX and INT_MAX + 1 fall on either side of the int limit. Both must give the range
  // message, which shows the number is read wider than int.
  const std::string int_max = std::to_string(INT_MAX);
  // The widening to long long keeps the + 1 from overflowing int.
  const std::string int_max_plus_one = std::to_string(static_cast<long long>(INT_MAX) + 1);
  // Accepted values run from 0 to 255, not 0 to 100. Texts that fit a 64-bit signed integer but
  // not a byte get "N is not in 0..=255", while texts beyond it get the too large or too small
  // message. "99999999999999999999x" reports too large rather than an invalid digit, yet "1x…"
  // reports the digit. A lone sign, any whitespace, a decimal point and a hex prefix are all
  // invalid digits.
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {"95", 95},
      {"100", 100},
      {"101", 101},
      {"255", 255},
      {"+95", 95},
      {"+5", 5},
      {"-0", 0},
      {"0095", 95},
      {"256", std::unexpected("256 is not in 0..=255")},
      {"300", std::unexpected("300 is not in 0..=255")},
      {"+300", std::unexpected("300 is not in 0..=255")},
      {"-1", std::unexpected("-1 is not in 0..=255")},
      {int_max, std::unexpected(int_max + " is not in 0..=255")},
      {int_max_plus_one, std::unexpected(int_max_plus_one + " is not in 0..=255")},
      {"9223372036854775807", std::unexpected("9223372036854775807 is not in 0..=255")},
      {"9223372036854775808", std::unexpected(too_large)},
      {"-9223372036854775808", std::unexpected("-9223372036854775808 is not in 0..=255")},
      {"-9223372036854775809", std::unexpected(too_small)},
      {"99999999999999999999x", std::unexpected(too_large)},
      {"1x99999999999999999999", std::unexpected(digit)},
      {"", std::unexpected("cannot parse integer from empty string")},
      {" 5", std::unexpected(digit)},
      {"5 ", std::unexpected(digit)},
      {"9.5", std::unexpected(digit)},
      {"+", std::unexpected(digit)},
      {"-", std::unexpected(digit)},
      {"+-5", std::unexpected(digit)},
      {"0x10", std::unexpected(digit)},
  };
  // The text is printed in quotes so that failures of the empty and whitespace cases are readable.
  for (const Case& c : cases) EXPECT_EQ(parse_jpeg_quality(c.text), c.expected) << "'" << c.text << "'";
}

TEST(JpegQualityValueParser, SortsRefusalsByKind) {
  // As with --background, bytes that are not UTF-8 are refused as invalid_utf8, and range failures
  // become validation errors carrying the parser's message. An accepted value comes back as the
  // plain byte.
  EXPECT_EQ(jpeg_quality_value_parser("9\xff").error().kind, cmdline::ValueError::Kind::invalid_utf8);
  const auto refused = jpeg_quality_value_parser("256");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, cmdline::ValueError::Kind::validation);
  EXPECT_EQ(refused.error().reason, "256 is not in 0..=255");
  EXPECT_EQ(jpeg_quality_value_parser("7"), 7);
}

TEST(DefaultTexts, AreBuiltOnce) {
  EXPECT_EQ(default_jpeg_quality_text(), "95");
  EXPECT_EQ(default_overwrite_text(), "false");
  // Equal addresses across two calls show that each function returns a reference to one stored
  // string rather than building a new one per call.
  EXPECT_EQ(&default_jpeg_quality_text(), &default_jpeg_quality_text());
  EXPECT_EQ(&default_overwrite_text(), &default_overwrite_text());
}

}  // namespace
}  // namespace tarnex::cli
