// Lexical path rules: components, names, joins and comparison, without the file system.
#include "os/path.h"

#include <type_traits>

namespace platform_v618::os {

namespace {

// The Windows prefix spellings: "C:", "\\?\C:", "\\?\name", "\\?\UNC\server\share",
// "\\server\share" and "\\.\name".
enum class PrefixKind : std::uint8_t { Disk, VerbatimDisk, Verbatim, VerbatimUnc, Unc, DeviceNs };

// `len` is how many bytes of the path the prefix spans. components() emits exactly that span as
// the Prefix component.
struct Prefix {
  PrefixKind kind;
  std::size_t len;
  // Server and share (UNC forms), the name (Verbatim, DeviceNs); unused for drives.
  std::string_view first;
  std::string_view second;
  char drive = 0;
};

// Under a verbatim prefix, '/' is an ordinary character and "." parts are kept.
bool is_verbatim(PrefixKind kind) {
  return kind == PrefixKind::Verbatim || kind == PrefixKind::VerbatimDisk ||
         kind == PrefixKind::VerbatimUnc;
}

bool is_any_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text up to the next separator; verbatim paths know only the backslash.
std::string_view next_part(std::string_view s, bool verbatim) {
  std::size_t i = 0;
  while (i < s.size() && !(s[i] == '\\' || (!verbatim && s[i] == '/'))) ++i;
  return s.substr(0, i);
}

// The rest of `s` after the part `part` and its separator, if any.
std::string_view after_part(std::string_view s, std::string_view part) {
  // For example, s = "srv\sh" and part = "srv" give "sh". A part that runs to the end leaves
  // nothing.
  return part.size() < s.size() ? s.substr(part.size() + 1) : std::string_view();
}

// For example, "\\?\UNC\srv\sh\x" gives server "srv", share "sh" and len 8 + 3 + 1 + 2 = 14, which
// covers "\\?\UNC\srv\sh".
std::optional<Prefix> parse_windows_prefix(std::string_view p) {
  if (p.size() >= 2 && is_any_separator(p[0]) && is_any_separator(p[1])) {
    // A verbatim prefix is spelled with backslashes only: a slash changes its meaning.
    if (p.substr(0, 4) == "\\\\?\\") {
      std::string_view rest = p.substr(4);
      if (rest.substr(0, 4) == "UNC\\") {
        rest = rest.substr(4);
        std::string_view server = next_part(rest, true);
        std::string_view share = next_part(after_part(rest, server), true);
        return Prefix{PrefixKind::VerbatimUnc,
                      8 + server.size() + (share.empty() ? 0 : 1 + share.size()), server, share};
      }
      // The drive letter must be followed by the end or a backslash. "\\?\C:x" therefore falls
      // through to Verbatim with the name "C:x".
      if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':' &&
          (rest.size() == 2 || rest[2] == '\\')) {
        return Prefix{PrefixKind::VerbatimDisk, 6, {}, {}, rest[0]};
      }
      std::string_view name = next_part(rest, true);
      return Prefix{PrefixKind::Verbatim, 4 + name.size(), name, {}};
    }
    // Either separator spells a device prefix, so "//./COM1" is DeviceNs with the name "COM1" and
    // len 8.
    if (p.size() >= 4 && p[2] == '.' && is_any_separator(p[3])) {
      std::string_view name = next_part(p.substr(4), false);
      return Prefix{PrefixKind::DeviceNs, 4 + name.size(), name, {}};
    }
    // For example, "//srv/sh/a" gives len 2 + 3 + 1 + 2 = 8. "\\srv" alone has no share and gets
    // no prefix.
    std::string_view rest = p.substr(2);
    std::string_view server = next_part(rest, false);
    std::string_view share = next_part(after_part(rest, server), false);
    if (!server.empty() && !share.empty()) {
      return Prefix{PrefixKind::Unc, 2 + server.size() + 1 + share.size(), server, share};
    }
    // "\\" without a server and a share is a plain root.
    return std::nullopt;
  }
  // "C:rel" gets a Disk prefix but no root, so components() leaves it drive-relative.
  if (p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == ':') {
    return Prefix{PrefixKind::Disk, 2, {}, {}, p[0]};
  }
  return std::nullopt;
}

// Only drive letters ignore case. Server, share and name are compared byte for byte, so "\\SRV\sh"
// and "\\srv\sh" differ.
bool prefixes_equal(const Prefix& a, const Prefix& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case PrefixKind::Disk:
    case PrefixKind::VerbatimDisk:
      return ascii_upper(a.drive) == ascii_upper(b.drive);
    default:
      return a.first == b.first && a.second == b.second;
  }
}

std::string_view text_of(std::string_view path, const Component& c) {
  return path.substr(c.begin, c.end - c.begin);
}

bool ends_in_separator(std::string_view path, PathRules rules) {
  if (path.empty()) return false;
  char last = path.back();
  return rules == PathRules::Windows ? is_any_separator(last) : last == '/';
}

}  // namespace

// For example, Windows "C:\a\.\b\.." gives Prefix "C:", RootDir "\", Normal "a", Normal "b" and
// ParentDir "..". The "." is dropped. Empty parts from repeated or trailing separators are dropped
// too.
std::vector<Component> components(std::string_view path, PathRules rules) {
  std::vector<Component> out;
  std::optional<Prefix> prefix;
  if (rules == PathRules::Windows) prefix = parse_windows_prefix(path);
  const bool verbatim = prefix && is_verbatim(prefix->kind);
  auto is_sep = [&](char c) {
    if (rules == PathRules::Posix) return c == '/';
    return c == '\\' || (!verbatim && c == '/');
  };

  std::size_t pos = 0;
  if (prefix) {
    out.push_back({ComponentKind::Prefix, 0, prefix->len});
    pos = prefix->len;
  }
  // After a Disk or verbatim prefix, the root exists only when a separator is actually written.
  const bool physical_root = pos < path.size() && is_sep(path[pos]);
  if (physical_root) {
    out.push_back({ComponentKind::RootDir, pos, pos + 1});
    ++pos;
  } else if (prefix && prefix->kind != PrefixKind::Disk && !verbatim) {
    // UNC and device prefixes stand for a root of their own.
    out.push_back({ComponentKind::RootDir, pos, pos});
  } else if (!prefix && pos < path.size() && path[pos] == '.' &&
             (pos + 1 == path.size() || is_sep(path[pos + 1]))) {
    // A leading "." is kept only in an unprefixed path: "./a" gives CurDir and Normal, while
    // "a/./b" drops the ".".
    out.push_back({ComponentKind::CurDir, pos, pos + 1});
    ++pos;
  }

  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !is_sep(path[end])) ++end;
    std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      out.push_back({ComponentKind::ParentDir, pos, end});
    } else if (part == ".") {
      if (verbatim) out.push_back({ComponentKind::CurDir, pos, end});
    } else if (!part.empty()) {
      out.push_back({ComponentKind::Normal, pos, end});
    }
    // After the last part this steps past the end, which ends the loop.
    pos = end + 1;
  }
  return out;
}

// "a/" gives "a" because trailing separators leave no component. "/", "C:\", "." and "a/.." give
// nothing.
std::optional<std::string_view> file_name(std::string_view path, PathRules rules) {
  auto comps = components(path, rules);
  if (comps.empty() || comps.back().kind != ComponentKind::Normal) return std::nullopt;
  return text_of(path, comps.back());
}

// The split is at the last dot, and a leading dot alone splits nothing. "a.tar.gz" gives "a.tar"
// and "gz", ".bashrc" is all stem, and "a." gives an empty but present extension.
NameParts split_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::optional<std::string_view> stem(std::string_view path, PathRules rules) {
  auto name = file_name(path, rules);
  if (!name) return std::nullopt;
  return split_name(*name).stem;
}

std::optional<std::string_view> extension(std::string_view path, PathRules rules) {
  auto name = file_name(path, rules);
  if (!name) return std::nullopt;
  return split_name(*name).extension;
}

// The parent ends where the previous component ends. "a//b" gives "a", "/a" gives "/", and "a"
// gives an empty parent rather than nothing. A path that is only a root or a prefix has no parent.
std::optional<std::string_view> parent(std::string_view path, PathRules rules) {
  auto comps = components(path, rules);
  if (comps.empty()) return std::nullopt;
  switch (comps.back().kind) {
    case ComponentKind::Normal:
    case ComponentKind::CurDir:
    case ComponentKind::ParentDir:
      break;
    default:
      return std::nullopt;
  }
  std::size_t end = comps.size() >= 2 ? comps[comps.size() - 2].end : 0;
  return path.substr(0, end);
}

// No separator is added after an existing one, or after a bare drive. "C:" with "x" gives the
// drive-relative "C:x", and an empty folder gives `name` as it stands.
std::string join(std::string_view folder, std::string_view name, PathRules rules) {
  std::string out(folder);
  bool bare_drive = rules == PathRules::Windows && folder.size() == 2 &&
                    is_ascii_letter(folder[0]) && folder[1] == ':';
  if (!folder.empty() && !ends_in_separator(folder, rules) && !bare_drive) {
    out += main_separator(rules);
  }
  out += name;
  return out;
}

// Only the part after the stem is replaced, and any trailing separators are lost. "dir/a.tar.gz"
// with "zip" gives "dir/a.tar.zip", and ".bashrc" with "x" gives ".bashrc.x".
std::string path_with_extension(std::string_view path, std::string_view ext, PathRules rules) {
  auto comps = components(path, rules);
  if (comps.empty() || comps.back().kind != ComponentKind::Normal) return std::string(path);
  const Component& name = comps.back();
  std::size_t stem_end = name.begin + split_name(text_of(path, name)).stem.size();
  std::string out(path.substr(0, stem_end));
  out += '.';
  out += ext;
  return out;
}

std::string path_with_file_name(std::string_view path, std::string_view name, PathRules rules) {
  std::string_view base = path;
  // `parent` always has a value here, because file_name found a Normal last component. For
  // example, "a/b.txt" with "c" gives "a/c", and "a/.." keeps its text, giving "a/../c".
  if (file_name(path, rules)) base = *parent(path, rules);
  return join(base, name, rules);
}

// Separators, repeats and inner "." parts do not count, so "a/./b" equals "a//b". ".." is not
// resolved, and names match with case.
bool lexically_equal(std::string_view a, std::string_view b, PathRules rules) {
  auto ca = components(a, rules);
  auto cb = components(b, rules);
  if (ca.size() != cb.size()) return false;
  for (std::size_t i = 0; i < ca.size(); ++i) {
    if (ca[i].kind != cb[i].kind) return false;
    switch (ca[i].kind) {
      case ComponentKind::Prefix: {
        // A prefix component only ever stands first, where the parse found it.
        auto pa = parse_windows_prefix(a);
        auto pb = parse_windows_prefix(b);
        if (!pa || !pb || !prefixes_equal(*pa, *pb)) return false;
        break;
      }
      case ComponentKind::Normal:
        if (text_of(a, ca[i]) != text_of(b, cb[i])) return false;
        break;
      default:
        break;  // roots match whichever separator spells them
    }
  }
  return true;
}

std::string to_text(std::string_view bytes) { return native_to_text(bytes); }

// Native wrappers.

namespace fs = std::filesystem;

namespace {

// Only a found component is converted; nothing stays nothing.
std::optional<fs::path> to_path(std::optional<std::string_view> part) {
  if (!part) return std::nullopt;
  return path_from_bytes(*part);
}

}  // namespace

std::optional<fs::path> file_name(const fs::path& path) {
  return to_path(file_name(path_bytes(path), kNativeRules));
}

std::optional<fs::path> stem(const fs::path& path) {
  return to_path(stem(path_bytes(path), kNativeRules));
}

std::optional<fs::path> extension(const fs::path& path) {
  return to_path(extension(path_bytes(path), kNativeRules));
}

std::optional<fs::path> parent(const fs::path& path) {
  return to_path(parent(path_bytes(path), kNativeRules));
}

fs::path join(const fs::path& folder, const fs::path& name) {
  return path_from_bytes(join(path_bytes(folder), path_bytes(name), kNativeRules));
}

fs::path path_with_extension(const fs::path& path, std::string_view ext) {
  return path_from_bytes(path_with_extension(path_bytes(path), ext, kNativeRules));
}

fs::path path_with_file_name(const fs::path& path, const fs::path& name) {
  return path_from_bytes(path_with_file_name(path_bytes(path), path_bytes(name), kNativeRules));
}

bool lexically_equal(const fs::path& a, const fs::path& b) {
  return lexically_equal(path_bytes(a), path_bytes(b), kNativeRules);
}

#ifdef _WIN32
static_assert(sizeof(fs::path::value_type) == sizeof(char16_t), "Windows paths are UTF-16");

// WTF-8 keeps unpaired surrogates, so path_from_bytes gives back the same UTF-16.
std::string path_bytes(const fs::path& path) {
  const std::wstring& wide = path.native();
  return wtf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

fs::path path_from_bytes(std::string_view bytes) {
  const std::u16string wide = utf16_from_wtf8(bytes);
  return fs::path(std::wstring(wide.begin(), wide.end()));
}
#else
static_assert(std::is_same_v<fs::path::value_type, char>, "POSIX paths are byte strings");

// POSIX paths are already bytes and pass through unchanged in both directions.
std::string path_bytes(const fs::path& path) { return path.native(); }

fs::path path_from_bytes(std::string_view bytes) { return fs::path(std::string(bytes)); }
#endif

// display is the same text.
std::string path_text(const fs::path& path) { return to_text(path_bytes(path)); }

std::string display(const fs::path& path) { return path_text(path); }

}  // namespace platform_v618::os
