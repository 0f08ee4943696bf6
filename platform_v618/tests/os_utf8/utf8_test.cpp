// The shared UTF-8 decoder: one character, validity, lossy text and code points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/utf8.h"

namespace platform_v618::os {
namespace {

// Textbook decoding from the bit patterns: the lead's leading ones give the
// length, continuations are 10xxxxxx, then the shortest-form, surrogate and
// U+10FFFF limits.
std::optional<DecodedChar> reference_decode(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<std::uint32_t>(static_cast<unsigned char>(s[0]));
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if ((b0 & 0x80u) == 0) {
    n = 1, cp = b0;
  } else if ((b0 & 0xE0u) == 0xC0u) {
    n = 2, cp = b0 & 0x1Fu;
  } else if ((b0 & 0xF0u) == 0xE0u) {
    n = 3, cp = b0 & 0x0Fu;
  } else if ((b0 & 0xF8u) == 0xF0u) {
    n = 4, cp = b0 & 0x07u;
  } else {
    return std::nullopt;
  }
  if (s.size() < n) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(s[k]));
    if ((b & 0xC0u) != 0x80u) return std::nullopt;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return DecodedChar{static_cast<char32_t>(cp), n};
}

std::string bytes_of(std::initializer_list<unsigned> list) {
  std::string out;
  for (unsigned b : list) out.push_back(static_cast<char>(b));
  return out;
}

TEST(Utf8Decode, OneCharacterTable) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> code_point;  // none: ill-formed
    std::size_t length;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {std::string("\0", 1), U'\0', 1},
      {"\x7F", 0x7F, 1},
      {"ab", U'a', 1},  // only the first character
      {"\xC2\x80", 0x80, 2},
      {"\xC3\xA9t", 0xE9, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xE6\x97\xA5", 0x65E5, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},  // just below the surrogates
      {"\xEE\x80\x80", 0xE000, 3},  // just above them
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      // Overlong forms.
      {"\xC0\x80", std::nullopt, 0},
      {"\xC1\xBF", std::nullopt, 0},
      {"\xE0\x80\x80", std::nullopt, 0},
      {"\xE0\x9F\xBF", std::nullopt, 0},
      {"\xF0\x80\x80\x80", std::nullopt, 0},
      {"\xF0\x8F\xBF\xBF", std::nullopt, 0},
      // Surrogates.
      {"\xED\xA0\x80", std::nullopt, 0},
      {"\xED\xBF\xBF", std::nullopt, 0},
      // Above U+10FFFF.
      {"\xF4\x90\x80\x80", std::nullopt, 0},
      {"\xF5\x80\x80\x80", std::nullopt, 0},
      {"\xF8\x88\x80\x80\x80", std::nullopt, 0},
      {"\xFF", std::nullopt, 0},
      // Truncated.
      {"\xC3", std::nullopt, 0},
      {"\xE2\x82", std::nullopt, 0},
      {"\xF0\x9F\x98", std::nullopt, 0},
      {"\xE2\x82" "A", std::nullopt, 0},
      // Lone continuation bytes.
      {"\x80", std::nullopt, 0},
      {"\xBF\xBF", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto got = decode_utf8_char(c.bytes);
    ASSERT_EQ(got.has_value(), c.code_point.has_value());
    if (!got) continue;
    EXPECT_EQ(static_cast<std::uint32_t>(got->code_point),
              static_cast<std::uint32_t>(*c.code_point));
    EXPECT_EQ(got->length, c.length);
  }
}

TEST(Utf8Decode, AgreesWithTheBitPatternDefinition) {
  auto check = [](const std::string& s) {
    const auto want = reference_decode(s);
    const auto got = decode_utf8_char(s);
    ASSERT_EQ(got.has_value(), want.has_value()) << testing::PrintToString(s);
    if (got) {
      ASSERT_EQ(static_cast<std::uint32_t>(got->code_point),
                static_cast<std::uint32_t>(want->code_point))
          << testing::PrintToString(s);
      ASSERT_EQ(got->length, want->length) << testing::PrintToString(s);
    }
  };
  // Every one- and two-byte string, every three-byte one with a multi-byte
  // lead, and the four-byte leads with every second byte.
  for (unsigned a = 0; a < 256; ++a) {
    check(bytes_of({a}));
    for (unsigned b = 0; b < 256; ++b) {
      check(bytes_of({a, b}));
      if (a >= 0xC0) {
        for (unsigned c = 0; c < 256; ++c) check(bytes_of({a, b, c}));
      }
      if (a >= 0xF0) {
        for (unsigned tail : {0x41u, 0x80u, 0xBFu, 0xC0u}) check(bytes_of({a, b, 0x80, tail}));
      }
    }
  }
}

TEST(Utf8, LossyReplacesEachIllFormedPart) {
  struct Case {
    std::string bytes;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xE2\x82", r},              // truncated sequence: one replacement
      {"\xFF\xFE", r + r},          // two bytes that never start anything
      {"a\xC3(", "a" + r + "("},
      {"\xED\xA0\x80", r + r + r},  // a surrogate is not UTF-8
      {"\xC0\xAF", r + r},          // nor an overlong form
      {"\xF4\x90\x80\x80", r + r + r + r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.lossy);
  }
}


TEST(Utf8, LossyKeepsEachMaximalSubpartTogether) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string lossy;
  };
  const Case cases[] = {
      {"", ""},
      {"\xF0\x9F\x98" "A", r + "A"},          // a truncated prefix is one piece
      {"\x80\x80", r + r},                    // each lone continuation its own
      {"\xE0\x80\x80", r + r + r},            // overlong: the lead alone is the prefix
      {"\xF1\x80\x80\xE1\x80\xC2", r + r + r},
      {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" + r + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes.empty());
  }
  EXPECT_EQ(to_code_points("a\xFF\xC3\xA9\xE2\x82" "b\xF0\x9F\x98\x80"),
            (std::u32string{U'a', 0xFFFD, 0xE9, 0xFFFD, U'b', 0x1F600}));
}

// WTF-8 carries any UTF-16 through the program's byte strings: the cases are
// where a surrogate stands alone, where two make a pair and where they do not.
TEST(Wtf8, EverySurrogateCaseComesBackExactly) {
  struct Case {
    const char* what;
    std::u16string utf16;
    std::string wtf8;
    std::string text;  // the lossy text form
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"empty", u"", "", ""},
      {"ASCII and accents", u"B\u00FCcher/\u00F1.png", "B\xC3\xBC" "cher/\xC3\xB1.png", "B\xC3\xBC" "cher/\xC3\xB1.png"},
      {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"lead alone", std::u16string{u'a', 0xD800, u'b'}, "a\xED\xA0\x80" "b", "a" + r + "b"},
      {"trail alone", std::u16string{u'a', 0xDFFF, u'b'}, "a\xED\xBF\xBF" "b", "a" + r + "b"},
      {"lead at the end", std::u16string{u'a', 0xDBFF}, "a\xED\xAF\xBF", "a" + r},
      {"trail at the start", std::u16string{0xDC00, u'a'}, "\xED\xB0\x80" "a", r + "a"},
      {"trail before lead", std::u16string{0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80", r + r},
      {"two leads", std::u16string{0xD800, 0xD801}, "\xED\xA0\x80\xED\xA0\x81", r + r},
      {"lead, then a pair", std::u16string{0xD800, 0xD83D, 0xDE00}, "\xED\xA0\x80\xF0\x9F\x98\x80",
       r + "\xF0\x9F\x98\x80"},
      {"lead before a BMP letter", std::u16string{0xD800, 0x00E9}, "\xED\xA0\x80\xC3\xA9", r + "\xC3\xA9"},
      {"highest BMP letters", std::u16string{0xD7FF, 0xE000, 0xFFFF}, "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
       "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wtf8_from_utf16(c.utf16), c.wtf8);
    EXPECT_EQ(utf16_from_wtf8(c.wtf8), c.utf16);
    EXPECT_EQ(wtf8_to_utf8_lossy(c.wtf8), c.text);
    // Valid UTF-8 exactly when nothing stands unpaired.
    EXPECT_EQ(is_valid_utf8(c.wtf8), c.text.find(r) == std::string::npos);
  }
}

TEST(Wtf8, EachSurrogateAloneTakesThreeBytesAndOneReplacement) {
  for (char32_t s = 0xD800; s <= 0xDFFF; ++s) {
    const std::u16string alone{u'x', static_cast<char16_t>(s)};
    const std::string wtf8 = wtf8_from_utf16(alone);
    ASSERT_EQ(wtf8.size(), 4u) << std::hex << static_cast<unsigned>(s);
    ASSERT_EQ(utf16_from_wtf8(wtf8), alone) << std::hex << static_cast<unsigned>(s);
    ASSERT_EQ(wtf8_to_utf8_lossy(wtf8), "x\xEF\xBF\xBD") << std::hex << static_cast<unsigned>(s);
  }
}

TEST(Wtf8, EveryPairIsItsFourByteCharacter) {
  for (char32_t cp : {0x10000u, 0x1F600u, 0x10FFFFu}) {
    const char16_t pair[] = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                             static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
    const std::string wtf8 = wtf8_from_utf16(std::u16string_view(pair, 2));
    ASSERT_EQ(to_code_points(wtf8), std::u32string(1, cp));
    EXPECT_EQ(wtf8_to_utf8_lossy(wtf8), wtf8);
  }
  // Halves written apart (wtf8_from_utf16 never writes them so) still stand
  // for their pair.
  EXPECT_EQ(utf16_from_wtf8("\xED\xA0\xBD\xED\xB8\x80"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(wtf8_to_utf8_lossy("\xED\xA0\xBD\xED\xB8\x80"), "\xF0\x9F\x98\x80");
}

TEST(Wtf8, OtherIllFormedBytesAreReplacedAsInLossyUtf8) {
  const std::string r = "\xEF\xBF\xBD";
  for (std::string bytes : {"\xFF", "\xE2\x82", "\xC0\xAF", "\xF4\x90\x80\x80", "\xF0\x9F\x98" "A"}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::u16string utf16 = utf16_from_wtf8(bytes);
    const std::string lossy = to_utf8_lossy(bytes);
    EXPECT_EQ(wtf8_to_utf8_lossy(bytes), lossy);
    // One U+FFFD code unit per replacement of the lossy UTF-8.
    std::size_t replacements = 0;
    for (std::size_t at = lossy.find(r); at != std::string::npos; at = lossy.find(r, at + 1)) ++replacements;
    EXPECT_EQ(static_cast<std::size_t>(std::count(utf16.begin(), utf16.end(), u'\uFFFD')), replacements);
  }
  // A cut surrogate is one piece in WTF-8, where UTF-8 sees two.
  EXPECT_EQ(wtf8_to_utf8_lossy("\xED\xA0" "a"), r + "a");
  EXPECT_EQ(to_utf8_lossy("\xED\xA0" "a"), r + r + "a");
}

TEST(NativeText, FollowsThePlatformsEncodingOfNames) {
  const std::string r = "\xEF\xBF\xBD";
  // A WTF-8 surrogate is one unit on Windows, three ill-formed bytes elsewhere.
#if defined(_WIN32)
  EXPECT_EQ(native_to_text("a\xED\xA0\x80"), "a" + r);
#else
  EXPECT_EQ(native_to_text("a\xED\xA0\x80"), "a" + r + r + r);
#endif
  EXPECT_EQ(native_to_text("a\xFF" "b\xC3\xA9"), "a" + r + "b\xC3\xA9");
}


// What a console is given: the whole text in pieces of any size joins to the UTF-16 of
// its lossy form, and no piece ends inside a character.
TEST(Utf16Prefix, PiecesOfEverySizeJoinToTheLossyText) {
  const std::string texts[] = {
      "",
      "plain ASCII\n",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD",  // é, €, an emoji, U+FFFD itself
      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",          // pairs back to back
      "a\xFF" "b\xC3" "c\xE2\x82" "d\xED\xA0\x80" "e\xF0\x9F\x98",  // ill-formed, WTF-8 surrogate, truncated
  };
  for (const std::string& text : texts) {
    const std::u16string expected = utf16_from_wtf8(to_utf8_lossy(text));
    for (std::size_t room = 2; room <= expected.size() + 1; ++room) {
      SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text) << ", room " << room);
      std::u16string joined;
      std::string_view rest = text;
      while (!rest.empty()) {
        std::u16string buffer(room, u'\0');
        const Utf16Prefix piece = utf16_prefix_from_utf8(rest, buffer);
        ASSERT_GT(piece.consumed, 0u);
        ASSERT_LE(piece.produced, room);
        buffer.resize(piece.produced);
        // The bytes taken are whole characters: alone they give exactly this piece.
        EXPECT_EQ(utf16_from_wtf8(to_utf8_lossy(rest.substr(0, piece.consumed))), buffer);
        joined += buffer;
        rest.remove_prefix(piece.consumed);
      }
      EXPECT_EQ(joined, expected);
    }
  }
}

TEST(Utf16Prefix, APairNeedsRoomForBothHalves) {
  char16_t one[1];
  const Utf16Prefix none = utf16_prefix_from_utf8("\xF0\x9F\x98\x80", one);
  EXPECT_EQ(none.consumed, 0u);
  EXPECT_EQ(none.produced, 0u);

  char16_t three[3];
  const Utf16Prefix some = utf16_prefix_from_utf8("a\xF0\x9F\x98\x80" "b", three);
  EXPECT_EQ(some.consumed, 5u);
  EXPECT_EQ(some.produced, 3u);
  EXPECT_EQ(std::u16string(three, 3), u"a\U0001F600");
  // Each ill-formed byte is one unit, as in the lossy text.
  const Utf16Prefix bad = utf16_prefix_from_utf8("\xFF\xFE", three);
  EXPECT_EQ(bad.consumed, 2u);
  EXPECT_EQ(std::u16string(three, bad.produced), u"\uFFFD\uFFFD");
}

}  // namespace
}  // namespace platform_v618::os
