// The processors a Linux process may use: its affinity mask, bounded by the CPU quota of
// its cgroup. Containers and schedulers narrow both; the machine's count knows neither.
#pragma once

#if defined(__linux__)
#include <cstddef>
#include <optional>
#include <string>

namespace platform_v618::os::detail {

/// Reads the calling thread's affinity mask into `mask` of `bytes` bytes (a cpu_set_t
/// of CPU_ALLOC_SIZE); 0 on success, else an errno value. EINVAL means the mask is
/// smaller than the kernel's.
using AffinityReader = int (*)(std::size_t bytes, void* mask);

/// The processors in the affinity mask `read` gives, with a mask grown until the
/// kernel's fits; none when it cannot be read.
std::optional<unsigned> affinity_processor_count(AffinityReader read);

/// The processors the CPU quota of the process's cgroups allows (the quota over the
/// period, rounded up), the smallest on the way from the process's cgroup up to the
/// hierarchy's root, cgroup v2 and v1 alike; none when no quota is set or the files
/// are missing or unreadable. `root` is prefixed to every path read: "/proc/self/..."
/// and the mount points the process sees.
std::optional<unsigned> cgroup_cpu_limit(const std::string& root);

/// The count the program sizes its thread pools by: the mask's count, else the
/// machine's, bounded by the quota, and at least 1.
unsigned usable_processor_count(std::optional<unsigned> affinity, unsigned machine, std::optional<unsigned> quota);

/// The count of the running process on a machine of `machine` processors, the quota
/// read once per process.
unsigned linux_processor_count(unsigned machine);

}  // namespace platform_v618::os::detail
#endif
