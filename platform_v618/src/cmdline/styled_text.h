// Text with optional ANSI styles, as the help screen and usage errors use them.
#pragma once

#include <string>
#include <string_view>

namespace platform_v618::cmdline::detail {

enum class Style { header, literal, placeholder, error, invalid, valid };

class StyledText {
 public:
  // With styled false every call below appends its text unchanged, so one code path serves
  // terminals and redirected output alike.
  explicit StyledText(bool styled) : styled_(styled) {}

  StyledText& plain(std::string_view text) {
    text_.append(text);
    return *this;
  }

  StyledText& styled(Style style, std::string_view text) {
    const std::string_view on = codes(style);
    // Falls back to plain text when styling is off, when the style has no codes (placeholder) or
    // when the text is empty, so no bare on/off pair is ever emitted; otherwise the text is
    // wrapped in the style's codes and a closing sequence.
    if (!styled_ || on.empty() || text.empty()) return plain(text);
    text_.append(on).append(text).append("\x1b[0m");
    return *this;
  }

  StyledText& header(std::string_view text) { return styled(Style::header, text); }
  StyledText& literal(std::string_view text) { return styled(Style::literal, text); }
  StyledText& placeholder(std::string_view text) { return styled(Style::placeholder, text); }
  StyledText& error(std::string_view text) { return styled(Style::error, text); }
  StyledText& invalid(std::string_view text) { return styled(Style::invalid, text); }
  StyledText& valid(std::string_view text) { return styled(Style::valid, text); }

  // Moves the buffer out, leaving text_ valid but unspecified, so build each further message in a
  // fresh object.
  std::string take() { return std::move(text_); }

 private:
  // An empty result makes styled() write the text plain.
  static std::string_view codes(Style style) {
    switch (style) {
      case Style::header: return "\x1b[1m\x1b[4m";
      case Style::literal: return "\x1b[1m";
      case Style::placeholder: return "";
      case Style::error: return "\x1b[1m\x1b[31m";
      case Style::invalid: return "\x1b[33m";
      case Style::valid: return "\x1b[32m";
    }
    return "";
  }

  bool styled_;
  std::string text_;
};

}  // namespace platform_v618::cmdline::detail
