// UTF-8 decoding with the usual replacement of ill-formed parts, and WTF-8.
#include "os/utf8.h"

namespace platform_v618::os {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadInfo {
  std::size_t length;           // 0: not a lead byte
  unsigned char second_lo = 0x80;  // range of the second byte
  unsigned char second_hi = 0xBF;
};

LeadInfo lead_info(unsigned char b, bool surrogates) {
  if (b < 0x80) return {1};
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  // Surrogates are no UTF-8; WTF-8 spells the unpaired ones.
  if (b == 0xED) return {3, 0x80, static_cast<unsigned char>(surrogates ? 0xBF : 0x9F)};
  if (b >= 0xE1 && b <= 0xEF) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0};
}

/// Length of the well-formed prefix of a sequence that starts at `bytes[0]`:
/// the whole sequence when complete, else how far it got (at least 1).
/// With `surrogates`, the three-byte forms of U+D800..U+DFFF count as complete (WTF-8).
std::size_t scan(std::string_view bytes, bool& complete, bool surrogates = false) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const LeadInfo info = lead_info(lead, surrogates);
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

/// The code point of a complete sequence that `scan` found.
char32_t code_point_of(std::string_view sequence) {
  const std::size_t n = sequence.size();
  const auto b0 = static_cast<unsigned char>(sequence[0]);
  char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1Fu) : n == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (std::size_t i = 1; i < n; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

/// The UTF-16 of `cp` into `out`: one unit, or a surrogate pair above U+FFFF.
std::size_t to_utf16(char32_t cp, char16_t out[2]) noexcept {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  out[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  return 2;
}

bool is_lead_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_trail_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

/// The code point at `utf16[i]`, a pair counted as one; `i` moves past it.
char32_t next_code_point(std::u16string_view utf16, std::size_t& i) {
  const char16_t u = utf16[i++];
  if (is_lead_surrogate(u) && i < utf16.size() && is_trail_surrogate(utf16[i])) {
    return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{utf16[i++]} - 0xDC00);
  }
  return u;
}

}  // namespace

std::optional<DecodedChar> decode_utf8_char(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  bool complete = false;
  const std::size_t n = scan(bytes, complete);
  if (!complete) return std::nullopt;
  return DecodedChar{code_point_of(bytes.substr(0, n)), n};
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
    out.push_back(complete ? code_point_of(text.substr(0, n)) : U'\uFFFD');
    text.remove_prefix(n);
  }
  return out;
}

Utf16Prefix utf16_prefix_from_utf8(std::string_view utf8, std::span<char16_t> out) noexcept {
  Utf16Prefix done{0, 0};
  while (done.consumed < utf8.size()) {
    const std::string_view rest = utf8.substr(done.consumed);
    bool complete = false;
    const std::size_t n = scan(rest, complete);
    const char32_t cp = complete ? code_point_of(rest.substr(0, n)) : U'\uFFFD';
    char16_t units[2];
    const std::size_t count = to_utf16(cp, units);
    if (out.size() - done.produced < count) break;
    for (std::size_t i = 0; i < count; ++i) out[done.produced++] = units[i];
    done.consumed += n;
  }
  return done;
}

std::string wtf8_from_utf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  // An unpaired surrogate takes three bytes like any other code point below U+10000.
  for (std::size_t i = 0; i < utf16.size();) append_utf8(out, next_code_point(utf16, i));
  return out;
}

std::u16string utf16_from_wtf8(std::string_view wtf8) {
  std::u16string out;
  out.reserve(wtf8.size());
  while (!wtf8.empty()) {
    bool complete = false;
    const std::size_t n = scan(wtf8, complete, true);
    const char32_t cp = complete ? code_point_of(wtf8.substr(0, n)) : U'\uFFFD';
    char16_t units[2];
    out.append(units, to_utf16(cp, units));
    wtf8.remove_prefix(n);
  }
  return out;
}

std::string wtf8_to_utf8_lossy(std::string_view wtf8) {
  // Through UTF-16, so that two halves written apart still make their pair.
  const std::u16string utf16 = utf16_from_wtf8(wtf8);
  std::string out;
  out.reserve(wtf8.size());
  for (std::size_t i = 0; i < utf16.size();) {
    const char32_t cp = next_code_point(utf16, i);
    if (cp >= 0xD800 && cp <= 0xDFFF)
      out.append(kReplacement);
    else
      append_utf8(out, cp);
  }
  return out;
}

std::string native_to_text(std::string_view bytes) {
#ifdef _WIN32
  return wtf8_to_utf8_lossy(bytes);
#else
  return to_utf8_lossy(bytes);
#endif
}

}  // namespace platform_v618::os
