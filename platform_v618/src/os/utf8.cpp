// UTF-8 decoding with the usual replacement of ill-formed parts.
#include "os/utf8.h"

namespace platform_v618::os {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadInfo {
  std::size_t length;           // 0: not a lead byte
  unsigned char second_lo = 0x80;  // range of the second byte
  unsigned char second_hi = 0xBF;
};

LeadInfo lead_info(unsigned char b) {
  if (b < 0x80) return {1};
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0};
}

/// Length of the well-formed prefix of a sequence that starts at `bytes[0]`:
/// the whole sequence when complete, else how far it got (at least 1).
std::size_t scan(std::string_view bytes, bool& complete) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const LeadInfo info = lead_info(lead);
  complete = false;
  if (info.length == 0) return 1;
  if (info.length == 1) {
    complete = true;
    return 1;
  }
  std::size_t i = 1;
  for (; i < info.length; ++i) {
    if (i >= bytes.size()) return i;
    const auto b = static_cast<unsigned char>(bytes[i]);
    const unsigned char lo = i == 1 ? info.second_lo : 0x80;
    const unsigned char hi = i == 1 ? info.second_hi : 0xBF;
    if (b < lo || b > hi) return i;
  }
  complete = true;
  return i;
}

}  // namespace

std::optional<DecodedChar> decode_utf8_char(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  bool complete = false;
  const std::size_t n = scan(bytes, complete);
  if (!complete) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1Fu) : n == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (std::size_t i = 1; i < n; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3Fu);
  return DecodedChar{cp, n};
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto c = decode_utf8_char(bytes);
    if (!c) return false;
    bytes.remove_prefix(c->length);
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    bool complete = false;
    const std::size_t n = scan(bytes, complete);
    if (complete)
      out.append(bytes.substr(0, n));
    else
      out.append(kReplacement);
    bytes.remove_prefix(n);
  }
  return out;
}

std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    bool complete = false;
    const std::size_t n = scan(text, complete);
    out.push_back(complete ? decode_utf8_char(text)->code_point : U'\uFFFD');
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace platform_v618::os
