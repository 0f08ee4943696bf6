// The processors a Linux process may use: affinity mask, cgroup quota, and the two
// together, on made-up /proc and cgroup trees and on the real system.
#if defined(__linux__)
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "os/fs_ops.h"
#include "os/processors_linux.h"
#include "os/system.h"

namespace platform_v618::os::detail {
namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

// A v2-only system as systemd sets it up, the process in /user.slice/app.
const std::string kV2Mount = "29 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
const std::string kV2Cgroup = "0::/user.slice/app\n";
// The process's own cpu.max is the cgroup2 mount point joined with the path in kV2Cgroup; kSlice
// is the cpu.max one level up, which the cases use to show that limits are also read going up the
// tree.
const std::string kApp = "sys/fs/cgroup/user.slice/app/cpu.max";
const std::string kSlice = "sys/fs/cgroup/user.slice/cpu.max";
// A v1 system (as Docker without cgroup namespaces shows it): the mount's root is the
// container's own cgroup.
const std::string kV1Mount =
    "32 31 0:29 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "34 31 0:31 /docker/abc /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";
// The cpu,cpuacct line names /docker/abc, the same path as that mount's root, so nothing is left
// to append and the quota files sit directly in /sys/fs/cgroup/cpu,cpuacct, where v1() writes
// them.
const std::string kV1Cgroup = "4:cpuset:/docker/abc\n3:cpu,cpuacct:/docker/abc\n1:name=systemd:/docker/abc\n";

// Builds a v2 tree: mountinfo and a cgroup line first, then the caller's extra files, usually
// cpu.max at kApp or kSlice.
Files v2(Files more, const std::string& cgroup = kV2Cgroup) {
  more.insert(more.begin(), {{"proc/self/mountinfo", kV2Mount}, {"proc/self/cgroup", cgroup}});
  return more;
}

// Quota and period are in microseconds: with the default period of 100000, a quota of 300000
// allows 3 processors, and -1 leaves no quota, so the count falls back to the mask.
Files v1(const std::string& quota, const std::string& period = "100000\n") {
  return {{"proc/self/mountinfo", kV1Mount},
          {"proc/self/cgroup", kV1Cgroup},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", quota},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", period}};
}

// Files are written under a fresh temporary folder that cgroup_cpu_limit reads in place of the
// system root.
struct Case {
  const char* name;
  Files files;
  std::optional<unsigned> mask;  // none: the mask cannot be read
  // Used only when mask is empty: mask_unreadable_takes_the_machines gives 8 from it, and with 0
  // as well the count is still 1.
  unsigned machine;
  unsigned expected;
};

class ProcessorTree : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessorTree, CountsWhatTheProcessMayUse) {
  const Case& c = GetParam();
  auto made = make_temp_dir("tarnex_cgroup_");
  ASSERT_TRUE(made) << made.error().message;
  for (const auto& [name, text] : c.files) {
    fs::create_directories((*made / name).parent_path());
    std::ofstream(*made / name, std::ios::binary) << text;
  }
  // The count is the smaller of the mask (or the machine when there is no mask) and the quota
  // divided by its period, rounded up and never below 1; the files are removed before the check so
  // a failure leaves no folder behind.
  const unsigned got = usable_processor_count(c.mask, c.machine, cgroup_cpu_limit(made->string()));
  std::error_code ec;
  fs::remove_all(*made, ec);
  EXPECT_EQ(got, c.expected);
}

// Worked values: 150000/100000 rounds up to 2, 5000/100000 to 1, and 250000/50000 is 5; along the
// way up the smallest wins (app 3, slice 100000/50000 = 2, so 2). A mask of 12 above a machine of
// 8 stays 12. Files that are empty, malformed, lack a period or have a zero period, and a cgroup
// outside the mount's root, all leave the mask's count. The mount point's \040 stands for a space
// in mountinfo.
INSTANTIATE_TEST_SUITE_P(
    Trees, ProcessorTree,
    ::testing::Values(
        Case{"no_cgroup_files", {}, 8, 8, 8},
        Case{"v2_no_quota_anywhere", v2({}), 8, 8, 8},
        Case{"v2_max", v2({{kApp, "max 100000\n"}}), 8, 8, 8},
        Case{"v2_quota_below_mask", v2({{kApp, "200000 100000\n"}}), 8, 8, 2},
        Case{"v2_quota_equal_to_mask", v2({{kApp, "400000 100000\n"}}), 4, 8, 4},
        Case{"v2_quota_above_mask", v2({{kApp, "600000 100000\n"}}), 2, 8, 2},
        Case{"v2_fraction_rounds_up", v2({{kApp, "150000 100000\n"}}), 8, 8, 2},
        Case{"v2_less_than_one_processor", v2({{kApp, "5000 100000\n"}}), 8, 8, 1},
        Case{"v2_quota_on_parent_only", v2({{kApp, "max 100000\n"}, {kSlice, "300000 100000\n"}}), 8, 8, 3},
        Case{"v2_smallest_on_the_way_up", v2({{kApp, "300000 100000\n"}, {kSlice, "100000 50000\n"}}), 8, 8, 2},
        Case{"v2_other_period", v2({{kApp, "250000 50000\n"}}), 8, 8, 5},
        // A cgroup namespace: the process sees its own cgroup as the root, limit and all.
        Case{"v2_namespace_root", {{"proc/self/mountinfo", kV2Mount}, {"proc/self/cgroup", "0::/\n"},
                                   {"sys/fs/cgroup/cpu.max", "300000 100000\n"}}, 8, 8, 3},
        Case{"v2_mount_point_with_space",
             {{"proc/self/mountinfo", "29 23 0:26 / /cg\\040root rw - cgroup2 cgroup2 rw\n"},
              {"proc/self/cgroup", "0::/a\n"}, {"cg root/a/cpu.max", "100000 100000\n"}}, 8, 8, 1},
        Case{"v2_cgroup_outside_the_mount",
             {{"proc/self/mountinfo", "29 23 0:26 /ns /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
              {"proc/self/cgroup", "0::/other\n"}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}}, 8, 8, 8},
        Case{"v2_empty", v2({{kApp, ""}}), 8, 8, 8},
        Case{"v2_not_a_number", v2({{kApp, "abc 100000\n"}}), 8, 8, 8},
        Case{"v2_quota_alone", v2({{kApp, "100000\n"}}), 8, 8, 8},
        Case{"v2_zero_period", v2({{kApp, "100000 0\n"}}), 8, 8, 8},
        Case{"v2_trailing_text", v2({{kApp, "100000 100000x\n"}}), 8, 8, 8},
        Case{"v2_no_cgroup2_mount", {{"proc/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"},
                                     {"proc/self/cgroup", kV2Cgroup}, {kApp, "100000 100000\n"}}, 8, 8, 8},
        Case{"v2_mountinfo_missing", {{"proc/self/cgroup", kV2Cgroup}, {kApp, "100000 100000\n"}}, 8, 8, 8},
        Case{"v1_no_quota", v1("-1\n"), 8, 8, 8},
        Case{"v1_quota", v1("300000\n"), 8, 8, 3},
        Case{"v1_fraction_rounds_up", v1("50001\n", "50000\n"), 8, 8, 2},
        Case{"v1_period_missing", {{"proc/self/mountinfo", kV1Mount}, {"proc/self/cgroup", kV1Cgroup},
                                   {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "300000\n"}}, 8, 8, 8},
        Case{"v1_malformed", v1("lots\n"), 8, 8, 8},
        // Both hierarchies mounted (hybrid): the smaller limit holds.
        Case{"v1_and_v2_together",
             {{"proc/self/mountinfo", kV1Mount + kV2Mount},
              {"proc/self/cgroup", kV1Cgroup + kV2Cgroup},
              {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "200000\n"},
              {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
              {kApp, "500000 100000\n"}}, 8, 8, 2},
        Case{"mask_of_one", v2({}), 1, 8, 1},
        Case{"mask_above_the_machines_count", v2({}), 12, 8, 12},
        Case{"mask_unreadable_takes_the_machines", v2({{kApp, "max 100000\n"}}), std::nullopt, 8, 8},
        Case{"mask_unreadable_with_quota", v2({{kApp, "200000 100000\n"}}), std::nullopt, 8, 2},
        Case{"nothing_known_is_one", {}, std::nullopt, 0, 1}),
    [](const auto& row) { return std::string(row.param.name); });

// A machine of more processors than one cpu_set_t holds: the kernel refuses smaller
// masks until one is large enough.
constexpr int kBigMachine = 3000;
// Stands in for sched_getaffinity on a 3000-processor machine: any buffer smaller than
// CPU_ALLOC_SIZE(3000) gets EINVAL, so the caller must keep growing it; the full one has every
// even processor set, 1500 in all.
int big_machine_reader(std::size_t bytes, void* mask) {
  if (bytes < CPU_ALLOC_SIZE(kBigMachine)) return EINVAL;
  for (int cpu = 0; cpu < kBigMachine; cpu += 2) CPU_SET_S(cpu, bytes, static_cast<cpu_set_t*>(mask));
  return 0;
}
// An error other than EINVAL, for which no count is expected at all rather than a larger buffer.
int refusing_reader(std::size_t, void*) { return EPERM; }

TEST(AffinityProcessorCount, GrowsTheMaskUntilTheKernelsFits) {
  EXPECT_EQ(affinity_processor_count(big_machine_reader), kBigMachine / 2u);
  EXPECT_EQ(affinity_processor_count(refusing_reader), std::nullopt);
}

// The calling thread's mask, which the test narrows and then gives back.
class OwnAffinity : public ::testing::Test {
 protected:
  // Saves the thread's own mask so TearDown can give it back; without that, a narrowed mask would
  // stay on the thread for every later test in it.
  void SetUp() override { ASSERT_EQ(::sched_getaffinity(0, sizeof original_, &original_), 0) << std::strerror(errno); }
  void TearDown() override { ::sched_setaffinity(0, sizeof original_, &original_); }

  // The first `n` processors of the original mask; false when it has fewer.
  bool narrow_to(int n) {
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    int taken = 0;
    // Keeps the lowest-numbered processors of the original mask: an original of {0, 2, 5} narrowed
    // to 2 gives {0, 2}.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
      if (CPU_ISSET(cpu, &original_)) {
        CPU_SET(cpu, &narrowed);
        ++taken;
      }
    }
    // False either when the original mask held fewer than n processors or when the kernel refused
    // the new mask.
    return taken == n && ::sched_setaffinity(0, sizeof narrowed, &narrowed) == 0;
  }

  // Zeroed here and filled by SetUp before any test body runs.
  cpu_set_t original_{};
};

TEST_F(OwnAffinity, OneProcessorCountsOne) {
  ASSERT_TRUE(narrow_to(1));
  // One processor in the mask gives 1 whatever quota the system has, since the count never exceeds
  // the mask and is never below 1.
  EXPECT_EQ(processor_count(), 1u);
}

TEST_F(OwnAffinity, TwoProcessorsCountTwo) {
  if (CPU_COUNT(&original_) < 2) GTEST_SKIP() << "fewer than two processors";
  // A quota below two would hold the count under two whatever the mask, so the test has nothing to
  // check there.
  if (const auto quota = cgroup_cpu_limit(""); quota && *quota < 2) GTEST_SKIP() << "a CPU quota of one processor";
  ASSERT_TRUE(narrow_to(2));
  EXPECT_EQ(processor_count(), 2u);
}

// The mask read in full counts what the scheduler says, never more than the machine.
TEST(AffinityProcessorCount, IsTheRealMasksCount) {
  cpu_set_t own;
  ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
  // Adapts sched_getaffinity to the reader contract that big_machine_reader follows: 0 on success,
  // the errno value on failure.
  EXPECT_EQ(affinity_processor_count([](std::size_t bytes, void* mask) {
              return ::sched_getaffinity(0, bytes, static_cast<cpu_set_t*>(mask)) == 0 ? 0 : errno;
            }),
            static_cast<unsigned>(CPU_COUNT(&own)));
  EXPECT_LE(processor_count(), std::thread::hardware_concurrency());
}

}  // namespace
}  // namespace platform_v618::os::detail
#endif
