// CSS colour syntax: hexadecimal, rgb()/rgba(), hsl()/hsla(), hwb() and names.
#include "css_color/css_color.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "css_color/named_colors.h"

namespace platform_v618::css_color {
namespace {

using Rgba = std::array<float, 4>;

// ASCII-only and independent of the locale, so colour names and units compare the same everywhere.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII letters only, for example "RGBA" equals "rgba"; strings of different
// lengths never match.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// NaN becomes 0; everything else is clamped to 0..1.
float unit_clamp(float v) {
  // NaN is tested first because every comparison with NaN is false, so the clamp below would pass
  // it through unchanged.
  if (std::isnan(v)) return 0.0f;
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  const char l = ascii_lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// Takes the digits after '#'. Every digit is validated before its length is checked, and lengths
// other than 3, 4, 6 or 8, including zero, give nothing. Alpha stays 1 unless a fourth channel is
// given.
std::optional<Rgba> parse_hex(std::string_view digits) {
  std::vector<int> d;
  for (char c : digits) {
    const int v = hex_digit(c);
    if (v < 0) return std::nullopt;
    d.push_back(v);
  }
  Rgba out{0.0f, 0.0f, 0.0f, 1.0f};
  if (d.size() == 3 || d.size() == 4) {
    // One digit times 17 repeats the nibble, for example 'f' gives 15 * 17 = 255, which is 1.0,
    // and '8' gives 136 / 255; with four digits the loop also fills alpha.
    for (std::size_t i = 0; i < d.size(); ++i) out[i] = static_cast<float>(d[i] * 17) / 255.0f;
  } else if (d.size() == 6 || d.size() == 8) {
    // Two digits per channel, high digit first, for example "80" gives 128 / 255, about 0.502.
    for (std::size_t i = 0; i < d.size() / 2; ++i)
      out[i] = static_cast<float>(d[2 * i] * 16 + d[2 * i + 1]) / 255.0f;
  } else {
    return std::nullopt;
  }
  return out;
}

// ---- Function arguments -------------------------------------------------

struct Token {
  enum class Kind { comma, slash, value };
  Kind kind;
  std::string_view text;
};

/// Splits the text between the parentheses at commas, slashes and whitespace.
std::optional<std::vector<Token>> tokenize(std::string_view inner) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < inner.size()) {
    const char c = inner[i];
    if (is_space(c)) {
      ++i;
    } else if (c == ',') {
      tokens.push_back({Token::Kind::comma, inner.substr(i, 1)});
      ++i;
    } else if (c == '/') {
      tokens.push_back({Token::Kind::slash, inner.substr(i, 1)});
      ++i;
    } else if (c == '(' || c == ')') {
      return std::nullopt;
    } else {
      std::size_t j = i;
      while (j < inner.size() && !is_space(inner[j]) && inner[j] != ',' && inner[j] != '/' &&
             inner[j] != '(' && inner[j] != ')')
        ++j;
      // The token views the caller's text; nothing is copied, so the tokens are valid only while
      // that text lives.
      tokens.push_back({Token::Kind::value, inner.substr(i, j - i)});
      i = j;
    }
  }
  return tokens;
}

struct Component {
  enum class Kind { number, percentage, dimension, none };
  Kind kind = Kind::none;
  double value = 0.0;
  std::string_view unit{};
};

/// The length of a CSS number at the start of `text` (sign, digits, fraction,
/// exponent), 0 when there is none.
std::size_t number_length(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t int_digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++frac_digits;
  }
  // A lone sign or a lone point is no number.
  if (int_digits == 0 && frac_digits == 0) return 0;
  // An exponent only when digits follow; otherwise the "e" starts a unit.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Splits a token into a number and a suffix: nothing means a plain number, "%" a percentage, and
// letters only a dimension whose unit views the token. Any other suffix, such as "5px2", fails,
// and so does a token with no leading number.
std::optional<Component> parse_component(std::string_view token) {
  if (equals_ignore_case(token, "none")) return Component{Component::Kind::none};
  const std::size_t n = number_length(token);
  if (n == 0) return std::nullopt;
  // The prefix is copied because strtod needs a terminated string and a string_view is not one.
  const std::string number(token.substr(0, n));
  const double value = std::strtod(number.c_str(), nullptr);
  const std::string_view rest = token.substr(n);
  if (rest.empty()) return Component{Component::Kind::number, value};
  if (rest == "%") return Component{Component::Kind::percentage, value};
  for (char c : rest)
    if (!is_letter(c)) return std::nullopt;
  return Component{Component::Kind::dimension, value, rest};
}

/// A colour function's arguments: three components and an optional alpha.
struct Arguments {
  bool legacy = false;  // comma syntax
  std::array<Component, 3> channels{};
  std::optional<Component> alpha;
};

std::optional<Arguments> split_arguments(const std::vector<Token>& tokens, bool legacy_allowed) {
  std::vector<Component> values;
  Arguments args;
  // The comma syntax is recognised by its second token alone; for example "255, 0, 0" is value,
  // comma, value, comma, value, which is 5 tokens.
  const bool legacy = tokens.size() > 1 && tokens[1].kind == Token::Kind::comma;
  if (legacy) {
    if (!legacy_allowed) return std::nullopt;
    // v , v , v [, v]
    if (tokens.size() != 5 && tokens.size() != 7) return std::nullopt;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token::Kind want = i % 2 == 0 ? Token::Kind::value : Token::Kind::comma;
      if (tokens[i].kind != want) return std::nullopt;
      if (want == Token::Kind::value) {
        auto c = parse_component(tokens[i].text);
        // "none" is accepted only in the space syntax.
        if (!c || c->kind == Component::Kind::none) return std::nullopt;
        values.push_back(*c);
      }
    }
  } else {
    // v v v [/ v]
    if (tokens.size() != 3 && tokens.size() != 5) return std::nullopt;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      // In the space syntax only index 3 may be the slash, so the alpha must come fourth, after
      // exactly three channels.
      const Token::Kind want = i == 3 ? Token::Kind::slash : Token::Kind::value;
      if (tokens[i].kind != want) return std::nullopt;
      if (want == Token::Kind::value) {
        auto c = parse_component(tokens[i].text);
        if (!c) return std::nullopt;
        values.push_back(*c);
      }
    }
  }
  args.legacy = legacy;
  // Both branches accept only 3 or 4 values, so values[0..2] always exist here.
  for (std::size_t i = 0; i < 3; ++i) args.channels[i] = values[i];
  if (values.size() == 4) args.alpha = values[3];
  return args;
}

// A missing alpha means opaque, "none" means 0, and numbers and percentages are clamped, for
// example 150% gives 1; a dimension is invalid.
std::optional<float> alpha_value(const std::optional<Component>& alpha) {
  if (!alpha) return 1.0f;
  switch (alpha->kind) {
    case Component::Kind::number: return unit_clamp(static_cast<float>(alpha->value));
    case Component::Kind::percentage:
      return unit_clamp(static_cast<float>(alpha->value) / 100.0f);
    case Component::Kind::none: return 0.0f;
    case Component::Kind::dimension: return std::nullopt;
  }
  return std::nullopt;
}

/// A hue in degrees, or nothing for a unit that is no angle.
std::optional<double> hue_degrees(const Component& c, bool legacy) {
  switch (c.kind) {
    case Component::Kind::number: return c.value;
    // "none" is allowed only outside the comma syntax, where it is a hue of 0.
    case Component::Kind::none: return legacy ? std::nullopt : std::optional<double>(0.0);
    case Component::Kind::percentage: return std::nullopt;
    case Component::Kind::dimension:
      if (equals_ignore_case(c.unit, "deg")) return c.value;
      if (equals_ignore_case(c.unit, "grad")) return c.value * 360.0 / 400.0;
      if (equals_ignore_case(c.unit, "rad")) return c.value * 180.0 / std::numbers::pi;
      if (equals_ignore_case(c.unit, "turn")) return c.value * 360.0;
      return std::nullopt;
  }
  return std::nullopt;
}

/// Saturation, lightness, whiteness or blackness as a fraction. Numbers count
/// as percentages in the space syntax; the comma syntax takes percentages only.
std::optional<double> percent_fraction(const Component& c, bool legacy) {
  switch (c.kind) {
    case Component::Kind::percentage: return c.value / 100.0;
    case Component::Kind::number: return legacy ? std::nullopt : std::optional(c.value / 100.0);
    case Component::Kind::none: return 0.0;
    case Component::Kind::dimension: return std::nullopt;
  }
  return std::nullopt;
}

double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

// A non-finite hue becomes 0, and the hue is wrapped into 0..360, so -30 becomes 330. Worked
// example for hue 0, saturation 1, lightness 0.5: a = 0.5; f(0) has k = 0 and clamps to -1, giving
// 1; f(8) and f(4) clamp to 1, giving 0; the result is pure red.
std::array<double, 3> hsl_to_rgb(double hue, double saturation, double lightness) {
  if (!std::isfinite(hue)) hue = 0.0;
  hue = std::fmod(hue, 360.0);
  if (hue < 0.0) hue += 360.0;
  const double a = saturation * std::min(lightness, 1.0 - lightness);
  const auto f = [&](double n) {
    const double k = std::fmod(n + hue / 30.0, 12.0);
    return lightness - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
  };
  return {f(0.0), f(8.0), f(4.0)};
}

std::optional<Rgba> parse_rgb(const Arguments& args) {
  Rgba out{};
  if (args.legacy) {
    // The comma syntax takes three numbers or three percentages, not a mix.
    const Component::Kind kind = args.channels[0].kind;
    if (kind != Component::Kind::number && kind != Component::Kind::percentage) return std::nullopt;
    for (const Component& c : args.channels)
      if (c.kind != kind) return std::nullopt;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const Component& c = args.channels[i];
    switch (c.kind) {
      // Numbers are on a 0..255 scale, so 128 gives about 0.502 and 300 clamps to 1.
      case Component::Kind::number: out[i] = unit_clamp(static_cast<float>(c.value) / 255.0f); break;
      case Component::Kind::percentage:
        out[i] = unit_clamp(static_cast<float>(c.value) / 100.0f);
        break;
      case Component::Kind::none: out[i] = 0.0f; break;
      case Component::Kind::dimension: return std::nullopt;
    }
  }
  const auto alpha = alpha_value(args.alpha);
  if (!alpha) return std::nullopt;
  out[3] = *alpha;
  return out;
}

std::optional<Rgba> parse_hsl(const Arguments& args) {
  const auto hue = hue_degrees(args.channels[0], args.legacy);
  const auto saturation = percent_fraction(args.channels[1], args.legacy);
  const auto lightness = percent_fraction(args.channels[2], args.legacy);
  const auto alpha = alpha_value(args.alpha);
  if (!hue || !saturation || !lightness || !alpha) return std::nullopt;
  // Saturation and lightness are clamped before conversion; the hue is not, because hsl_to_rgb
  // wraps it.
  const auto rgb = hsl_to_rgb(*hue, clamp01(*saturation), clamp01(*lightness));
  return Rgba{unit_clamp(static_cast<float>(rgb[0])), unit_clamp(static_cast<float>(rgb[1])),
              unit_clamp(static_cast<float>(rgb[2])), *alpha};
}

std::optional<Rgba> parse_hwb(const Arguments& args) {
  // The comma syntax is never passed in for hwb, since split_arguments was told not to allow it.
  const auto hue = hue_degrees(args.channels[0], false);
  const auto white = percent_fraction(args.channels[1], false);
  const auto black = percent_fraction(args.channels[2], false);
  const auto alpha = alpha_value(args.alpha);
  if (!hue || !white || !black || !alpha) return std::nullopt;
  const double w = clamp01(*white);
  const double b = clamp01(*black);
  std::array<double, 3> rgb{};
  // Whiteness and blackness that add up to 1 or more give a grey, for example 0.6 and 0.6 give
  // 0.5. Their sum is then positive, so the division is defined.
  if (w + b >= 1.0) {
    const double grey = w / (w + b);
    rgb = {grey, grey, grey};
  } else {
    rgb = hsl_to_rgb(*hue, 1.0, 0.5);
    // Scales the pure hue and then lifts it by the whiteness; for example hue 0 with 0.2 and 0.2
    // gives red 0.8 and green and blue 0.2.
    for (double& v : rgb) v = v * (1.0 - w - b) + w;
  }
  return Rgba{unit_clamp(static_cast<float>(rgb[0])), unit_clamp(static_cast<float>(rgb[1])),
              unit_clamp(static_cast<float>(rgb[2])), *alpha};
}

// The caller ensures that text is non-empty and that open is the first '('. The name is everything
// before it, taken exactly, so "rgb (" fails. For "rgb(1 2 3)", open is 3 and the inner text is
// substr(4, 5), which is "1 2 3".
std::optional<Rgba> parse_function(std::string_view text, std::size_t open) {
  if (text.back() != ')') return std::nullopt;
  const std::string_view name = text.substr(0, open);
  const auto tokens = tokenize(text.substr(open + 1, text.size() - open - 2));
  if (!tokens) return std::nullopt;
  // The "a" names are aliases, and alpha is optional for every function.
  const bool is_rgb = equals_ignore_case(name, "rgb") || equals_ignore_case(name, "rgba");
  const bool is_hsl = equals_ignore_case(name, "hsl") || equals_ignore_case(name, "hsla");
  const bool is_hwb = equals_ignore_case(name, "hwb");
  if (!is_rgb && !is_hsl && !is_hwb) return std::nullopt;
  const auto args = split_arguments(*tokens, !is_hwb);
  if (!args) return std::nullopt;
  if (is_rgb) return parse_rgb(*args);
  if (is_hsl) return parse_hsl(*args);
  return parse_hwb(*args);
}

}  // namespace

// The order of the tests matters: '#' first, then any '(' means a function, then "transparent",
// then the name table. Leading or trailing space makes every branch fail.
std::optional<std::array<float, 4>> parse_css_color(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') return parse_hex(text.substr(1));
  if (const std::size_t open = text.find('('); open != std::string_view::npos) {
    return parse_function(text, open);
  }
  if (equals_ignore_case(text, "transparent")) return Rgba{0.0f, 0.0f, 0.0f, 0.0f};
  if (const auto rgb = detail::find_named_color(text)) {
    // The table's value is split by shifts into three bytes, so a value of 0xFF8000 would give 1,
    // about 0.502, and 0.
    return Rgba{static_cast<float>((*rgb >> 16) & 0xff) / 255.0f,
                static_cast<float>((*rgb >> 8) & 0xff) / 255.0f,
                static_cast<float>(*rgb & 0xff) / 255.0f, 1.0f};
  }
  return std::nullopt;
}

std::size_t named_color_count() { return detail::named_color_total(); }

}  // namespace platform_v618::css_color
