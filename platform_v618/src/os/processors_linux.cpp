// The processors a Linux process may use.
#include "os/processors_linux.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "os/file_io.h"

namespace platform_v618::os::detail {

namespace {

// The text of a /proc or cgroup file; none when it cannot be read.
std::optional<std::string> read_text(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool contains(std::string_view list, std::string_view item) {
  const auto items = split(list, ',');
  return std::find(items.begin(), items.end(), item) != items.end();
}

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim_newline(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// Processors a quota over a period allows, rounded up; none for no quota.
std::optional<unsigned> processors_of(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  const auto q = static_cast<std::uint64_t>(quota), p = static_cast<std::uint64_t>(period);
  const std::uint64_t n = q / p + (q % p != 0 ? 1 : 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(n, UINT_MAX));
}

// cgroup v2: "max 100000" or "QUOTA PERIOD".
std::optional<unsigned> v2_limit(const std::string& dir) {
  const auto text = read_text(dir + "/cpu.max");
  if (!text) return std::nullopt;
  const auto fields = split(trim_newline(*text), ' ');
  if (fields.size() != 2 || fields[0] == "max") return std::nullopt;
  const auto quota = parse_number<std::int64_t>(fields[0]), period = parse_number<std::int64_t>(fields[1]);
  if (!quota || !period) return std::nullopt;
  return processors_of(*quota, *period);
}

// cgroup v1: cpu.cfs_quota_us (-1 for none) over cpu.cfs_period_us.
std::optional<unsigned> v1_limit(const std::string& dir) {
  const auto quota_text = read_text(dir + "/cpu.cfs_quota_us");
  if (!quota_text) return std::nullopt;
  const auto quota = parse_number<std::int64_t>(trim_newline(*quota_text));
  if (!quota || *quota < 0) return std::nullopt;
  const auto period_text = read_text(dir + "/cpu.cfs_period_us");
  if (!period_text) return std::nullopt;
  const auto period = parse_number<std::int64_t>(trim_newline(*period_text));
  if (!period) return std::nullopt;
  return processors_of(*quota, *period);
}

struct Mount {
  std::string root;         // the hierarchy's folder mounted there
  std::string mount_point;  // where the process sees it
};

// The mount of the cgroup2 hierarchy (`controller` empty) or of the v1 hierarchy with
// `controller`.
std::optional<Mount> find_mount(std::string_view mountinfo, std::string_view controller) {
  for (const auto line : split(mountinfo, '\n')) {
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    const auto fields = split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 4 || dash - fields.begin() < 6) continue;
    const std::string_view type = dash[1], super_options = dash[3];
    const bool wanted = controller.empty() ? type == "cgroup2" : type == "cgroup" && contains(super_options, controller);
    if (wanted) return Mount{unescape(fields[3]), unescape(fields[4])};
  }
  return std::nullopt;
}

// The process's cgroup in the v2 hierarchy (`controller` empty) or the v1 hierarchy
// with `controller`, from /proc/self/cgroup's "ID:CONTROLLERS:PATH" lines.
std::optional<std::string> find_cgroup(std::string_view cgroups, std::string_view controller) {
  for (const auto line : split(cgroups, '\n')) {
    const auto first = line.find(':');
    if (first == std::string_view::npos) continue;
    const auto second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
    const bool wanted = controller.empty() ? id == "0" && controllers.empty() : contains(controllers, controller);
    if (wanted) return std::string(line.substr(second + 1));
  }
  return std::nullopt;
}

// The smallest limit of one hierarchy, from the process's cgroup up to the mount point.
std::optional<unsigned> hierarchy_limit(const std::string& root, std::string_view cgroups, std::string_view mountinfo,
                                        std::string_view controller,
                                        std::optional<unsigned> (*limit_of)(const std::string&)) {
  const auto cgroup = find_cgroup(cgroups, controller);
  const auto mount = find_mount(mountinfo, controller);
  if (!cgroup || !mount || !cgroup->starts_with('/')) return std::nullopt;
  // Under the mount's root the process's cgroup lies at the rest of its path; a cgroup
  // outside that root is not in view, nor are its limits.
  std::string relative;
  if (mount->root == "/") {
    relative = *cgroup;
  } else if (*cgroup == mount->root) {
    relative.clear();
  } else if (cgroup->starts_with(mount->root + "/")) {
    relative = cgroup->substr(mount->root.size());
  } else {
    return std::nullopt;
  }
  while (relative.ends_with('/')) relative.pop_back();
  for (const auto part : split(relative, '/')) {
    if (part == "..") return std::nullopt;
  }

  const std::string top = root + mount->mount_point;
  std::optional<unsigned> smallest;
  for (;;) {
    if (const auto limit = limit_of(top + relative)) smallest = smallest ? std::min(*smallest, *limit) : *limit;
    if (relative.empty()) break;
    relative.resize(relative.find_last_of('/'));
  }
  return smallest;
}

int read_own_affinity(std::size_t bytes, void* mask) {
  return ::sched_getaffinity(0, bytes, static_cast<cpu_set_t*>(mask)) == 0 ? 0 : errno;
}

}  // namespace

std::optional<unsigned> affinity_processor_count(AffinityReader read) {
  // The kernel refuses a mask smaller than its own (machines of more than 1024
  // processors); grow until it fits.
  constexpr int kMostProcessors = 1 << 20;
  // glibc reads the configured count from /sys: once, not at every call.
  static const int first_size =
      std::max(1024, static_cast<int>(std::min(::sysconf(_SC_NPROCESSORS_CONF), long{kMostProcessors})));
  int processors = first_size;
  for (;;) {
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> mask(CPU_ALLOC(processors), [](cpu_set_t* m) { CPU_FREE(m); });
    if (!mask) return std::nullopt;
    const std::size_t bytes = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(bytes, mask.get());
    const int err = read(bytes, mask.get());
    if (err == 0) return static_cast<unsigned>(CPU_COUNT_S(bytes, mask.get()));
    if (err != EINVAL || processors >= kMostProcessors) return std::nullopt;
    processors *= 2;
  }
}

std::optional<unsigned> cgroup_cpu_limit(const std::string& root) {
  const auto cgroups = read_text(root + "/proc/self/cgroup");
  const auto mountinfo = read_text(root + "/proc/self/mountinfo");
  if (!cgroups || !mountinfo) return std::nullopt;
  const auto v2 = hierarchy_limit(root, *cgroups, *mountinfo, "", v2_limit);
  const auto v1 = hierarchy_limit(root, *cgroups, *mountinfo, "cpu", v1_limit);
  if (v2 && v1) return std::min(*v2, *v1);
  return v2 ? v2 : v1;
}

unsigned usable_processor_count(std::optional<unsigned> affinity, unsigned machine, std::optional<unsigned> quota) {
  unsigned count = affinity && *affinity > 0 ? *affinity : machine;
  if (quota) count = std::min(count, *quota);
  return std::max(count, 1u);
}

unsigned linux_processor_count(unsigned machine) {
  static const std::optional<unsigned> quota = cgroup_cpu_limit("");
  return usable_processor_count(affinity_processor_count(read_own_affinity), machine, quota);
}

}  // namespace platform_v618::os::detail
