// Lexical path rules, POSIX and Windows side by side.
#include "os/path.h"

#include <gtest/gtest.h>

#include "logger/log.h"

#include <optional>
#include <string_view>

namespace platform_v618::os {
namespace {

using std::nullopt;
using Opt = std::optional<std::string_view>;

// Short names so each table row starts with its rule set in one letter.
constexpr PathRules P = PathRules::Posix;
constexpr PathRules W = PathRules::Windows;

// Used only to label rows in trace messages.
const char* rules_name(PathRules r) { return r == P ? "posix" : "windows"; }

// An empty Opt means the function returned no value, while an empty string_view means a value that
// is present but empty: "b.jpg" has parent "" but "/" has no parent at all.
struct PartsCase {
  PathRules rules;
  std::string_view path;
  Opt file_name;
  Opt stem;
  Opt extension;
  Opt parent;
};

// clang-format off
const PartsCase kPartsCases[] = {
  // rules path                               file_name      stem            extension   parent
  {P, "a/b.jpg",                              "b.jpg",       "b",            "jpg",      "a"},
  {P, "a/b.jpg/",                             "b.jpg",       "b",            "jpg",      "a"},
  {P, "a/b.jpg/.",                            "b.jpg",       "b",            "jpg",      "a"},
  {P, "a//b.jpg",                             "b.jpg",       "b",            "jpg",      "a"},
  {P, "a/./b.jpg",                            "b.jpg",       "b",            "jpg",      "a"},
  {P, "/b.jpg",                               "b.jpg",       "b",            "jpg",      "/"},
  {P, "b.jpg",                                "b.jpg",       "b",            "jpg",      ""},
  {P, "./b.jpg",                              "b.jpg",       "b",            "jpg",      "."},
  {P, ".",                                    nullopt,       nullopt,        nullopt,    ""},
  {P, "..",                                   nullopt,       nullopt,        nullopt,    ""},
  {P, "a/..",                                 nullopt,       nullopt,        nullopt,    "a"},
  {P, "/",                                    nullopt,       nullopt,        nullopt,    nullopt},
  {P, "//",                                   nullopt,       nullopt,        nullopt,    nullopt},
  {P, "",                                     nullopt,       nullopt,        nullopt,    nullopt},
  {P, ".profile",                             ".profile",    ".profile",     nullopt,    ""},
  {P, ".jpg",                                 ".jpg",        ".jpg",         nullopt,    ""},
  {P, "photo",                                "photo",       "photo",        nullopt,    ""},
  {P, "a.",                                   "a.",          "a",            "",         ""},
  {P, "a.b.png",                              "a.b.png",     "a.b",          "png",      ""},
  {P, "archive.tar.jpeg",                     "archive.tar.jpeg", "archive.tar", "jpeg", ""},
  {P, "...",                                  "...",         "..",           "",         ""},
  {P, "pictures/a.png/",                      "a.png",       "a",            "png",      "pictures"},
  // A backslash and a drive are ordinary bytes under the POSIX rules.
  {P, "dir\\a.jpg",                           "dir\\a.jpg",  "dir\\a",       "jpg",      ""},
  {P, "C:",                                   "C:",          "C:",           nullopt,    ""},

  {W, "C:\\Photos\\a.jpg",                    "a.jpg",       "a",            "jpg",      "C:\\Photos"},
  {W, "C:/Photos/a.jpg",                      "a.jpg",       "a",            "jpg",      "C:/Photos"},
  {W, "dir\\a.jpg",                           "a.jpg",       "a",            "jpg",      "dir"},
  {W, "a\\b\\",                               "b",           "b",            nullopt,    "a"},
  {W, "\\a",                                  "a",           "a",            nullopt,    "\\"},
  {W, "c:a.jpg",                              "a.jpg",       "a",            "jpg",      "c:"},
  {W, "C:",                                   nullopt,       nullopt,        nullopt,    nullopt},
  {W, "C:\\",                                 nullopt,       nullopt,        nullopt,    nullopt},
  {W, "\\\\server\\share",                    nullopt,       nullopt,        nullopt,    nullopt},
  {W, "\\\\server\\share\\a.png",             "a.png",       "a",            "png",      "\\\\server\\share\\"},
  {W, "//server/share/a.png",                 "a.png",       "a",            "png",      "//server/share/"},
  // Without a share "\\server" is a root and a name.
  {W, "\\\\server",                           "server",      "server",       nullopt,    "\\"},
  {W, "\\\\?\\C:\\x\\a.png",                  "a.png",       "a",            "png",      "\\\\?\\C:\\x"},
  {W, "\\\\?\\C:\\",                          nullopt,       nullopt,        nullopt,    nullopt},
  // Verbatim paths separate at backslashes only.
  {W, "\\\\?\\C:\\x/y.png",                   "x/y.png",     "x/y",          "png",      "\\\\?\\C:\\"},
  {W, "\\\\?\\UNC\\srv\\sh\\a.jpg",           "a.jpg",       "a",            "jpg",      "\\\\?\\UNC\\srv\\sh\\"},
  {W, "\\\\.\\COM1",                          nullopt,       nullopt,        nullopt,    nullopt},
};
// clang-format on

TEST(PathParts, BothRuleSets) {
  // The rows show that trailing separators and a trailing "." are ignored, that "." and ".." have
  // no file name, and that a leading dot starts no extension (".profile", ".jpg"). The last dot
  // splits stem from extension, so "a." has an empty extension and "..." has stem ".." with
  // extension "".
  for (const auto& c : kPartsCases) {
    // The path is quoted in the label so an empty path is still visible when its row fails.
    SCOPED_TRACE(testing::Message() << rules_name(c.rules) << " \"" << c.path << "\"");
    EXPECT_EQ(file_name(c.path, c.rules), c.file_name);
    EXPECT_EQ(stem(c.path, c.rules), c.stem);
    EXPECT_EQ(extension(c.path, c.rules), c.extension);
    // Parent is lexical: "a/.." has parent "a". Under Windows rules a drive, root or share alone
    // has none, while "\\\\server" without a share splits into root "\\" and name "server".
    EXPECT_EQ(parent(c.path, c.rules), c.parent);
  }
}

// components returns each piece with a kind and byte offsets into the given string. The rows show
// that repeated separators and an inner "." are skipped. A "." survives only at the start of a
// relative path or inside a verbatim "\\\\?\\" path, and a share prefix is followed by an empty
// RootDir.
TEST(PathComponents, KindsAndSpans) {
  using K = ComponentKind;
  struct Case {
    PathRules rules;
    std::string_view path;
    std::vector<std::pair<K, std::string_view>> expected;
  };
  const Case cases[] = {
      {W, "C:/Photos//a.jpg/.", {{K::Prefix, "C:"}, {K::RootDir, "/"}, {K::Normal, "Photos"}, {K::Normal, "a.jpg"}}},
      {W, "\\\\srv\\sh", {{K::Prefix, "\\\\srv\\sh"}, {K::RootDir, ""}}},
      {W, "\\\\?\\C:\\.\\a", {{K::Prefix, "\\\\?\\C:"}, {K::RootDir, "\\"}, {K::CurDir, "."}, {K::Normal, "a"}}},
      {W, "..\\a", {{K::ParentDir, ".."}, {K::Normal, "a"}}},
      {P, "./a/./b", {{K::CurDir, "."}, {K::Normal, "a"}, {K::Normal, "b"}}},
      {P, "/./a", {{K::RootDir, "/"}, {K::Normal, "a"}}},
      {P, ".hidden/x", {{K::Normal, ".hidden"}, {K::Normal, "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << rules_name(c.rules) << " \"" << c.path << "\"");
    std::vector<std::pair<K, std::string_view>> got;
    for (const auto& comp : components(c.path, c.rules))
      got.emplace_back(comp.kind, c.path.substr(comp.begin, comp.end - comp.begin));
    EXPECT_EQ(got, c.expected);
  }
}

// Equality ignores repeated or trailing separators and an inner "." but keeps name case, a leading
// "./" and unresolved "..". Under Windows rules "/" and "\\" separate alike outside verbatim
// paths, and only the drive letter ignores case. A verbatim prefix never matches the plain form of
// the same path.
TEST(PathLexicalEquality, BothRuleSets) {
  struct Case {
    PathRules rules;
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  // clang-format off
  const Case cases[] = {
    {W, "C:/Photos/a.jpg",          "c:\\Photos\\a.jpg",          true},
    {W, "C:\\Photos\\A.jpg",        "C:\\Photos\\a.jpg",          false},
    {W, "C:\\Photos\\a.jpg",        "C:\\\\Photos\\a.jpg\\",      true},
    {W, "C:\\Photos\\a.jpg",        "C:\\Photos\\.\\a.jpg",       true},
    {W, "C:Photos\\a.jpg",          "C:\\Photos\\a.jpg",          false},
    {W, "D:\\a.jpg",                "C:\\a.jpg",                  false},
    {W, ".\\a.jpg",                 "a.jpg",                      false},
    {W, "a\\..\\a.jpg",             "a.jpg",                      false},
    {W, "\\\\Server\\share\\a",     "//Server/share/a",           true},
    {W, "\\\\server\\share\\a",     "\\\\SERVER\\share\\a",       false},
    {W, "\\\\?\\C:\\a",             "\\\\?\\c:\\a",               true},
    {W, "\\\\?\\C:\\a",             "C:\\a",                      false},
    {P, "photos/a.jpg",             "photos//a.jpg/",             true},
    {P, "photos/a.jpg",             "photos/./a.jpg",             true},
    {P, "./a.jpg",                  "a.jpg",                      false},
    {P, "photos\\a.jpg",            "photos/a.jpg",               false},
    {P, "/a.jpg",                   "a.jpg",                      false},
    {P, "Photos/a.jpg",             "photos/a.jpg",               false},
    {P, "a/../a.jpg",               "a.jpg",                      false},
    {P, "",                         "",                           true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << rules_name(c.rules) << " \"" << c.a << "\" vs \"" << c.b << "\"");
    EXPECT_EQ(lexically_equal(c.a, c.b, c.rules), c.equal);
    // Each pair is also checked in reverse, so the relation is held symmetric.
    EXPECT_EQ(lexically_equal(c.b, c.a, c.rules), c.equal);
  }
}

// The extension is whatever follows the last dot of the file name, and the new one replaces it as
// given ("a.JPG" gives "a.jpg"). A name with no extension (".profile") gains one. A trailing
// separator is dropped but earlier ones stay as written. Paths with no file name, such as "..",
// "/", "" or "C:", come back unchanged.
TEST(PathEditing, WithExtension) {
  struct Case {
    PathRules rules;
    std::string_view path;
    std::string_view ext;
    std::string_view expected;
  };
  // clang-format off
  const Case cases[] = {
    {P, "a.png",          "jpg",  "a.jpg"},
    {P, "a",              "jpg",  "a.jpg"},
    {P, ".profile",       "jpg",  ".profile.jpg"},
    {P, "a.b.c",          "jpg",  "a.b.jpg"},
    {P, "a.",             "jpg",  "a.jpg"},
    {P, "a.JPG",          "jpg",  "a.jpg"},
    {P, "photos/a.png/",  "jpg",  "photos/a.jpg"},
    {P, "x//photos/a",    "webp", "x//photos/a.webp"},
    {P, "..",             "jpg",  ".."},
    {P, "/",              "png",  "/"},
    {P, "",               "png",  ""},
    {W, "C:\\x\\a.png",   "tiff", "C:\\x\\a.tiff"},
    {W, "C:",             "jpg",  "C:"},
    {W, "x\\..",          "jpg",  "x\\.."},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << rules_name(c.rules) << " \"" << c.path << "\"");
    EXPECT_EQ(path_with_extension(c.path, c.ext, c.rules), c.expected);
  }
}

// path_with_file_name rebuilds from the parent plus a separator unless the parent already ends in
// one, so "photos//a.jpg/" becomes "photos/b". Under Windows rules the added separator is "\\"
// even when the path used "/". join adds a separator only when the path is non-empty, does not end
// in one and is not a bare drive.
TEST(PathEditing, WithFileNameAndJoin) {
  struct Case {
    PathRules rules;
    std::string_view path;
    std::string_view name;
    std::string_view with_file_name;
    std::string_view joined;
  };
  // clang-format off
  const Case cases[] = {
    // rules path               name             path_with_file_name       join
    {P, "photos/a.jpg",         "a.tarnex.jpg",  "photos/a.tarnex.jpg",    "photos/a.jpg/a.tarnex.jpg"},
    {P, "a.jpg",                "b.jpg",         "b.jpg",                  "a.jpg/b.jpg"},
    {P, "/a.jpg",               "b",             "/b",                     "/a.jpg/b"},
    {P, "photos//a.jpg/",       "b",             "photos/b",               "photos//a.jpg/b"},
    {P, "",                     "b",             "b",                      "b"},
    {P, "photos\\",             "b",             "b",                      "photos\\/b"},
    {W, "photos/a.jpg",         "a.tarnex.jpg",  "photos\\a.tarnex.jpg",   "photos/a.jpg\\a.tarnex.jpg"},
    {W, "photos/",              "b",             "b",                      "photos/b"},
    {W, "C:a.jpg",              "b.jpg",         "C:b.jpg",                "C:a.jpg\\b.jpg"},
    {W, "C:",                   "b.jpg",         "C:b.jpg",                "C:b.jpg"},
    {W, "C:\\a.jpg",            "b.jpg",         "C:\\b.jpg",              "C:\\a.jpg\\b.jpg"},
    {W, "\\\\srv\\sh\\a.jpg",   "b",             "\\\\srv\\sh\\b",         "\\\\srv\\sh\\a.jpg\\b"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << rules_name(c.rules) << " \"" << c.path << "\"");
    // Under POSIX rules the backslash in "photos\\" is part of the name, so the whole name is
    // replaced and join still adds "/".
    EXPECT_EQ(path_with_file_name(c.path, c.name, c.rules), c.with_file_name);
    EXPECT_EQ(join(c.path, c.name, c.rules), c.joined);
  }
}

// Each ill-formed row is also rejected by is_valid_utf8. A byte that cannot continue or start a
// valid sequence, as in the overlong pair or the value past the Unicode range, yields one
// replacement per byte, while a truncated sequence yields one in all.
TEST(PathText, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
    bool valid;
  };
  // One U+FFFD per maximal ill-formed subsequence.
  const Case cases[] = {
      {"abc", "abc", true},
      {"", "", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b", false},
      {"\xE2\x82", "\xEF\xBF\xBD", false},                     // truncated sequence
      {"\xE2\x82.jpg", "\xEF\xBF\xBD.jpg", false},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},         // overlong lead
#if defined(_WIN32)
      {"\xED\xA0\x80", "\xEF\xBF\xBD", false},  // an unpaired surrogate of a UTF-16 name
#else
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},  // surrogate bytes
#endif
      {"\xF4\x90\x80\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},       // above U+10FFFF
      {"\xF0\x9F\x98", "\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    // PrintToString escapes the raw bytes so a failing row is readable in the log.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(to_text(c.bytes), c.text);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

// The native wrappers run the platform's own rules.
#if !defined(_WIN32)
TEST(PathNative, WrappersUsePosixRules) {
  namespace fs = std::filesystem;
  // These overloads take fs::path and apply the host's rules: under POSIX a trailing "/" is
  // ignored and ".." has no file name.
  EXPECT_EQ(file_name(fs::path("photos/a.jpg/")), fs::path("a.jpg"));
  EXPECT_EQ(file_name(fs::path("photos/..")), std::nullopt);
  EXPECT_EQ(parent(fs::path("a.jpg")), fs::path(""));
  EXPECT_EQ(parent(fs::path("/")), std::nullopt);
  // The backslash is an ordinary byte here, so the extension is found in the whole name
  // "dir\\a.JPG" with its case kept.
  EXPECT_EQ(extension(fs::path("dir\\a.JPG")), fs::path("JPG"));
  EXPECT_EQ(path_with_extension(fs::path("photos/a.png"), "jpg"), fs::path("photos/a.jpg"));
  EXPECT_EQ(path_with_file_name(fs::path("photos/a.jpg"), fs::path("b.jpg")).native(), "photos/b.jpg");
  EXPECT_EQ(join(fs::path("photos"), fs::path("b.jpg")).native(), "photos/b.jpg");
  EXPECT_TRUE(lexically_equal(fs::path("photos//a.jpg"), fs::path("photos/a.jpg/")));
  EXPECT_FALSE(lexically_equal(fs::path("photos\\a.jpg"), fs::path("photos/a.jpg")));
  // display substitutes for the invalid byte, while path_from_bytes and path_bytes pass the bytes
  // through unchanged in both directions.
  EXPECT_EQ(display(fs::path(std::string("ph\xFFto/a.jpg"))), "ph\xEF\xBF\xBDto/a.jpg");
  EXPECT_EQ(path_from_bytes("ph\xFFto/a.jpg").native(), "ph\xFFto/a.jpg");
  EXPECT_EQ(path_bytes(fs::path("ph\xFFto/a.jpg")), "ph\xFFto/a.jpg");
}
#else
namespace fs = std::filesystem;

TEST(PathNative, WrappersUseWindowsRules) {
  EXPECT_EQ(file_name(fs::path(L"photos\\a.jpg/")), fs::path(L"a.jpg"));
  EXPECT_EQ(file_name(fs::path(L"C:")), std::nullopt);
  EXPECT_EQ(parent(fs::path(L"C:\\")), std::nullopt);
  // parent keeps the drive prefix of a drive-relative path, and the separators stay as written.
  EXPECT_EQ(parent(fs::path(L"C:a.jpg"))->native(), L"C:");
  EXPECT_EQ(parent(fs::path(L"photos/sub\\a.jpg"))->native(), L"photos/sub");
  EXPECT_EQ(stem(fs::path(L"dir/a.b.JPG"))->native(), L"a.b");
  EXPECT_EQ(extension(fs::path(L"dir/a.b.JPG"))->native(), L"JPG");
  // join separates with "\\" unless the path already ends in a separator or is a bare drive, where
  // "b.jpg" follows "C:" directly.
  EXPECT_EQ(join(fs::path(L"photos"), fs::path(L"b.jpg")).native(), L"photos\\b.jpg");
  EXPECT_EQ(join(fs::path(L"photos/"), fs::path(L"b.jpg")).native(), L"photos/b.jpg");
  EXPECT_EQ(join(fs::path(L"C:"), fs::path(L"b.jpg")).native(), L"C:b.jpg");
  EXPECT_EQ(path_with_extension(fs::path(L"photos/a.png"), "jpg").native(), L"photos/a.jpg");
  // path_with_file_name writes "\\" even though the original used "/".
  EXPECT_EQ(path_with_file_name(fs::path(L"photos/a.jpg"), fs::path(L"a.tarnex.jpg")).native(),
            L"photos\\a.tarnex.jpg");
}

// Drive letters compare without regard to case, including behind a verbatim prefix. The rest of
// the path, and whether it is drive-relative or rooted, still count.
TEST(PathNative, DriveLettersCompareInEitherCase) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
  };
  const Case cases[] = {
      {L"c:\\Photos\\a.jpg", L"C:/Photos//a.jpg/", true},
      {L"c:a.jpg", L"C:a.jpg", true},
      {L"\\\\?\\c:\\a.jpg", L"\\\\?\\C:\\a.jpg", true},
      {L"C:\\photos\\a.jpg", L"C:\\Photos\\a.jpg", false},  // only the drive ignores case
      {L"C:\\a.jpg", L"D:\\a.jpg", false},
      {L"C:a.jpg", L"C:\\a.jpg", false},  // relative to the drive's folder, not its root
  };
  for (const Case& c : cases) {
    // display renders both wide paths as UTF-8 for the failure message.
    EXPECT_EQ(lexically_equal(fs::path(c.a), fs::path(c.b)), c.equal) << display(c.a) << " " << display(c.b);
  }
}

// Names that are not valid Unicode: the rules see the surrogate and hand back
// the exact UTF-16; the text forms show one U+FFFD for it.
TEST(PathNative, UnpairedSurrogatesSurviveEveryOperation) {
  // 0xD800 is a high surrogate with no low surrogate after it, so the name is not valid UTF-16.
  const std::wstring odd = std::wstring(L"ph") + wchar_t(0xD800) + L"to";
  const fs::path folder(odd);
  const fs::path file(odd + L".png");
  // The lone surrogate becomes three bytes, and path_from_bytes turns those bytes back into the
  // same single UTF-16 unit rather than U+FFFD.
  EXPECT_EQ(path_bytes(folder), "ph\xED\xA0\x80to");
  EXPECT_EQ(path_from_bytes(path_bytes(folder)).native(), odd);
  EXPECT_EQ(join(folder, file).native(), odd + L"\\" + odd + L".png");
  EXPECT_EQ(file_name(join(folder, file))->native(), odd + L".png");
  EXPECT_EQ(stem(file)->native(), odd);
  EXPECT_EQ(parent(join(folder, file))->native(), odd);
  EXPECT_EQ(path_with_extension(file, "jpg").native(), odd + L".jpg");
  EXPECT_EQ(path_with_file_name(join(folder, file), fs::path(L"b.jpg")).native(), odd + L"\\b.jpg");
  // A lone low surrogate at the end of the name stays inside the extension.
  EXPECT_EQ(extension(fs::path(std::wstring(L"a.p") + wchar_t(0xDC00)))->native(),
            std::wstring(L"p") + wchar_t(0xDC00));
  EXPECT_TRUE(lexically_equal(join(folder, file), fs::path(odd + L"/" + odd + L".png")));
  // Two different lone surrogates stay unequal, so comparison works on the UTF-16 units and does
  // not replace them first.
  EXPECT_FALSE(lexically_equal(folder, fs::path(std::wstring(L"ph") + wchar_t(0xD801) + L"to")));
  EXPECT_EQ(display(join(folder, file)), "ph\xEF\xBF\xBDto\\ph\xEF\xBF\xBDto.png");
}

TEST(PathNative, TextIsNeverTakenThroughTheAnsiCodePage) {
  // The UTF-8 bytes are decoded as UTF-8 whatever the system code page is, and every text form
  // gives back the same bytes.
  const fs::path p = path_from_bytes("B\xC3\xBC" "cher/\xC3\xB1.png");
  EXPECT_EQ(p.native(), L"B\u00FCcher/\u00F1.png");
  EXPECT_EQ(path_bytes(p), "B\xC3\xBC" "cher/\xC3\xB1.png");
  EXPECT_EQ(display(p), "B\xC3\xBC" "cher/\xC3\xB1.png");
  // A four-byte sequence becomes one code point, which std::wstring holds as a surrogate pair on
  // Windows.
  EXPECT_EQ(path_from_bytes("\xF0\x9F\x98\x80").native(), L"\U0001F600");
}

TEST(PathNative, DebugFormOfAWindowsPathDoublesItsBackslashes) {
  // debug_path wraps the path in quotes and writes each backslash as two, as an escaped string
  // literal would.
  EXPECT_EQ(logger::debug_path(fs::path(L"C:\\Users\\user\\AppData\\Roaming\\Tarsivo\\Velmora\\logs")),
            "\"C:\\\\Users\\\\user\\\\AppData\\\\Roaming\\\\Tarsivo\\\\Velmora\\\\logs\"");
  // Slashes stay as given; a surrogate is one U+FFFD.
  EXPECT_EQ(logger::debug_path(fs::path(std::wstring(L"out\\a") + wchar_t(0xDBFF) + L"/b.png")),
            "\"out\\\\a\xEF\xBF\xBD/b.png\"");
}
#endif

}  // namespace
}  // namespace platform_v618::os
