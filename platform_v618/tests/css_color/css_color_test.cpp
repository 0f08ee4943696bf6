// The CSS colour forms: hexadecimal, rgb(), hsl(), hwb(), names; refused forms.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "css_color/css_color.h"

namespace platform_v618::css_color {
namespace {

using Rgba = std::array<float, 4>;

// One table row holds the input text and either the four channels expected from parse_css_color,
// in red, green, blue, alpha order on a 0..1 scale, or no value when the text must be refused.
struct Case {
  std::string text;
  std::optional<Rgba> expected;
};

// A missing expectation requires an empty result. Otherwise ASSERT_TRUE stops this check before
// the optional is dereferenced. Each channel must then lie within 1e-6 of the expected one, which
// absorbs float rounding from percentages and hue conversion.
void check(const Case& c) {
  const auto parsed = parse_css_color(c.text);
  if (!c.expected) {
    EXPECT_FALSE(parsed.has_value()) << "'" << c.text << "' should be refused";
    return;
  }
  ASSERT_TRUE(parsed.has_value()) << "'" << c.text << "' should parse";
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR((*parsed)[i], (*c.expected)[i], 1e-6) << "'" << c.text << "' channel " << i;
  }
}

// Puts a byte value on the 0..1 channel scale, so hex bytes in the tables can be written as they
// appear in colours; for example b(0x80) is 128/255, about 0.502.
constexpr float b(int byte) { return static_cast<float>(byte) / 255.0f; }

// Hex forms with three or four digits double each digit, so "#1234" gives 0x11, 0x22, 0x33 and
// 0x44. The accepted lengths are 3, 4, 6 and 8 digits. Every other length is refused, including a
// bare "#", and so are non-hex digits and any space before or after. Digit case does not matter.
TEST(ParseCssColor, Hexadecimal) {
  const Case cases[] = {
      {"#fff", Rgba{1, 1, 1, 1}},
      {"#FfF", Rgba{1, 1, 1, 1}},
      {"#1234", Rgba{b(0x11), b(0x22), b(0x33), b(0x44)}},
      {"#abcdef", Rgba{b(0xab), b(0xcd), b(0xef), 1}},
      {"#0000ff80", Rgba{0, 0, 1, b(0x80)}},
      {"#", std::nullopt},
      {"#f", std::nullopt},
      {"#ff", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#123456789", std::nullopt},
      {"#ggg", std::nullopt},
      {"#fff ", std::nullopt},
      {" #fff", std::nullopt},
  };
  for (const Case& c : cases) check(c);
}

// rgb and rgba behave alike and both take an optional alpha. Commas and spaces are separate
// grammars. The comma form forbids none and needs the three colour values to be all numbers or all
// percentages. The space form allows mixing, reads none as 0 and puts alpha after a slash.
// Out-of-range values clamp rather than fail: 300 gives 1, -5 gives 0, and alpha 150% gives 1.
// Mixed separators, wrong counts, other units and unknown function names are refused.
TEST(ParseCssColor, RgbCommaAndSpaceSyntax) {
  const Case cases[] = {
      {"rgb(255,0,0)", Rgba{1, 0, 0, 1}},
      {"RGB(255,255,255)", Rgba{1, 1, 1, 1}},
      {"rGbA(0,0,0,0)", Rgba{0, 0, 0, 0}},
      {"rgb(0,0,255,0.5)", Rgba{0, 0, 1, 0.5f}},
      {"rgba(0,0,255)", Rgba{0, 0, 1, 1}},
      {"rgba(0,0,0,50%)", Rgba{0, 0, 0, 0.5f}},
      {"rgb(100%, 50%, 0%)", Rgba{1, 0.5f, 0, 1}},
      {"rgb(255 0 0 / 50%)", Rgba{1, 0, 0, 0.5f}},
      {"rgb(255 0 0/0.25)", Rgba{1, 0, 0, 0.25f}},
      {"rgb(100% 0 51)", Rgba{1, 0, 0.2f, 1}},  // the space syntax may mix
      {"rgb(none 0 0)", Rgba{0, 0, 0, 1}},
      {"rgb(NONE none 255 / none)", Rgba{0, 0, 1, 0}},
      {"rgb(300,-5,0)", Rgba{1, 0, 0, 1}},
      {"rgb(0 0 0 / 150%)", Rgba{0, 0, 0, 1}},
      {"rgb(0,0,0,-1)", Rgba{0, 0, 0, 0}},
      {"rgb(100%,0,0)", std::nullopt},
      {"rgb(255,0%,0)", std::nullopt},
      {"rgb(none,0,0)", std::nullopt},
      {"rgb(0,0,none)", std::nullopt},
      {"rgb(0,0)", std::nullopt},
      {"rgb(0 0)", std::nullopt},
      {"rgb(0,0,0,0,0)", std::nullopt},
      {"rgb(0 0 0 0)", std::nullopt},
      {"rgb(0 0 0 /)", std::nullopt},
      {"rgb(0,0,0 / 1)", std::nullopt},
      {"rgb(0 0,0)", std::nullopt},
      {"rgb(0,,0,0)", std::nullopt},
      {"rgb(0deg 0 0)", std::nullopt},
      {"rgb()", std::nullopt},
      {"rgb(0,0,0", std::nullopt},
      {"rgb((0),0,0)", std::nullopt},
      {"rgbx(0,0,0)", std::nullopt},
      {"lab(50% 0 0)", std::nullopt},
  };
  for (const Case& c : cases) check(c);
}

// A number needs digits after any decimal point and after any exponent sign. "5100e-2" is 51,
// giving b(51), which is 0.2. "1e2%" is 100%, so full red. The overflowing 1e999 still parses and
// clamps to 1 instead of failing. Hex numbers and a trailing point are refused.
TEST(ParseCssColor, NumberSyntax) {
  const Case cases[] = {
      {"rgb(1e2 0 0)", Rgba{b(100), 0, 0, 1}},
      {"rgb(1E2,0,0)", Rgba{b(100), 0, 0, 1}},
      {"rgb(.5e1 0 0)", Rgba{b(5), 0, 0, 1}},
      {"rgb(+5 0 0)", Rgba{b(5), 0, 0, 1}},
      {"rgb(2.55e+2 0 0)", Rgba{1, 0, 0, 1}},
      {"rgb(5100e-2 0 0)", Rgba{b(51), 0, 0, 1}},
      {"rgb(1e2% 0 0)", Rgba{1, 0, 0, 1}},
      {"rgb(1e999 0 0)", Rgba{1, 0, 0, 1}},
      {"rgb(5. 0 0)", std::nullopt},
      {"rgb(1e 0 0)", std::nullopt},
      {"rgb(1e+ 0 0)", std::nullopt},
      {"rgb(- 0 0)", std::nullopt},
      {"rgb(1-2 0 0)", std::nullopt},
      {"rgb(0x10 0 0)", std::nullopt},
  };
  for (const Case& c : cases) check(c);
}

// Space, tab, newline, form feed and carriage return all separate tokens, but vertical tab is not
// accepted. No whitespace may come before the function name, between the name and its parenthesis,
// or after the closing parenthesis.
TEST(ParseCssColor, WhitespaceInsideOnly) {
  const Case cases[] = {
      {"rgb( 255 , 0 , 0 )", Rgba{1, 0, 0, 1}},
      {"rgb(\t255\n0\f0\r)", Rgba{1, 0, 0, 1}},
      {"rgb(255\t0\t0\t/\t1)", Rgba{1, 0, 0, 1}},
      {" rgb(0,0,0)", std::nullopt},
      {"rgb(0,0,0) ", std::nullopt},
      {"rgb (0,0,0)", std::nullopt},
      {"rgb(0\v0 0)", std::nullopt},
  };
  for (const Case& c : cases) check(c);
}

TEST(ParseCssColor, HslAndHueUnits) {
  // Expected grey level for a lightness of one third, which the decimal percentage below only
  // approximates within the check's tolerance.
  const float third = 1.0f / 3.0f;
  // Hue is in degrees unless it carries deg, grad, rad or turn in any case, and it wraps, so -120
  // gives blue and 480 gives green. A hue of none counts as 0. Saturation and lightness clamp, so
  // 200% and 150% give white. Bare numbers stand for percentages only in the space syntax. For
  // hsl(0 50% 75%) the chroma is (1 - |2*0.75 - 1|) * 0.5 = 0.25, so the channels span 0.75 ±
  // 0.125.
  const Case cases[] = {
      {"hsl(120,100%,50%)", Rgba{0, 1, 0, 1}},
      {"hsl(0 100% 50%)", Rgba{1, 0, 0, 1}},
      {"HSLA(240,100%,50%,0.5)", Rgba{0, 0, 1, 0.5f}},
      {"hsl(30, 100%, 50%)", Rgba{1, 0.5f, 0, 1}},
      {"hsl(120deg 100% 25%)", Rgba{0, 0.5f, 0, 1}},
      {"hsl(0.5turn 100% 50%)", Rgba{0, 1, 1, 1}},
      {"hsl(200grad 100% 50%)", Rgba{0, 1, 1, 1}},
      {"hsl(" + std::to_string(std::numbers::pi) + "rad 100% 50%)", Rgba{0, 1, 1, 1}},
      {"hsl(180DEG 100% 50%)", Rgba{0, 1, 1, 1}},
      {"hsl(-120 100% 50%)", Rgba{0, 0, 1, 1}},
      {"hsl(480 100% 50%)", Rgba{0, 1, 0, 1}},
      {"hsl(none 0% 50%)", Rgba{0.5f, 0.5f, 0.5f, 1}},
      {"hsl(0 50% 75%)", Rgba{0.875f, 0.625f, 0.625f, 1}},
      {"hsl(120 100% 50% / 25%)", Rgba{0, 1, 0, 0.25f}},
      {"hsl(0 200% 150%)", Rgba{1, 1, 1, 1}},
      {"hsl(60 100 50)", Rgba{1, 1, 0, 1}},  // numbers as percentages, space syntax
      {"hsl(0, 0%, 33.333333%)", Rgba{third, third, third, 1}},
      {"hsl(120,100,50)", std::nullopt},
      {"hsl(none,100%,50%)", std::nullopt},
      {"hsl(120,100%,50%,none)", std::nullopt},
      {"hsl(120 deg 100% 50%)", std::nullopt},
      {"hsl(10px 100% 50%)", std::nullopt},
      {"hsl(50% 100% 50%)", std::nullopt},
  };
  for (const Case& c : cases) check(c);
}

TEST(ParseCssColor, Hwb) {
  const Case cases[] = {
      {"hwb(0 0% 0%)", Rgba{1, 0, 0, 1}},
      {"HWB(120 50% 0%)", Rgba{0.5f, 1, 0.5f, 1}},
      {"hwb(240 20% 40%)", Rgba{0.2f, 0.2f, 0.6f, 1}},
      {"hwb(0 100% 0%)", Rgba{1, 1, 1, 1}},
      {"hwb(0 0% 100%)", Rgba{0, 0, 0, 1}},
      {"hwb(0 30% 70%)", Rgba{0.3f, 0.3f, 0.3f, 1}},
      {"hwb(0 60% 60%)", Rgba{0.5f, 0.5f, 0.5f, 1}},
      {"hwb(90deg 0% 0% / 0.5)", Rgba{0.5f, 1, 0, 0.5f}},
      {"hwb(none none none)", Rgba{1, 0, 0, 1}},
      {"hwb(0,0%,0%)", std::nullopt},
      {"hwba(0 0% 0%)", std::nullopt},
  };
  for (const Case& c : cases) check(c);
}

// Names are matched whole and without regard to case, and both grey and gray map to 0x80.
// transparent is zero in every channel, alpha included. currentcolor is refused, as is any extra
// character, surrounding space or byte outside ASCII.
TEST(ParseCssColor, Names) {
  const Case cases[] = {
      {"red", Rgba{1, 0, 0, 1}},
      {"RED", Rgba{1, 0, 0, 1}},
      {"ReBeccaPurple", Rgba{b(0x66), b(0x33), b(0x99), 1}},
      {"grey", Rgba{b(0x80), b(0x80), b(0x80), 1}},
      {"gray", Rgba{b(0x80), b(0x80), b(0x80), 1}},
      {"green", Rgba{0, b(0x80), 0, 1}},
      {"lightgoldenrodyellow", Rgba{b(0xfa), b(0xfa), b(0xd2), 1}},
      {"yellowgreen", Rgba{b(0x9a), b(0xcd), b(0x32), 1}},
      {"transparent", Rgba{0, 0, 0, 0}},
      {"TransParent", Rgba{0, 0, 0, 0}},
      {"lightgoldenrodyellowx", std::nullopt},
      {"notacolor", std::nullopt},
      {"currentcolor", std::nullopt},
      {"", std::nullopt},
      {" red", std::nullopt},
      {"red ", std::nullopt},
      {"r\xc3\xa9" "d", std::nullopt},
      {"red\xff", std::nullopt},
  };
  for (const Case& c : cases) check(c);
  // The name table must hold exactly 148 entries, so adding or removing a name means changing this
  // count.
  EXPECT_EQ(named_color_count(), 148u);
}

}  // namespace
}  // namespace platform_v618::css_color
