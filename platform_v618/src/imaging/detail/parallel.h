// A small parallel-for over an index range for the imaging kernels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/detail/fast_paths.h"

namespace platform_v618::imaging::detail {

/// Calls fn(begin, end) on disjoint, contiguous parts of [0, count) that
/// together cover it, on up to thread_count() threads (the caller's among
/// them), and returns when all are done. A part holds at least `grain`
/// indices unless count is smaller. fn must compute each index on its own,
/// independent of how the range was cut: then the results never depend on
/// the number of threads.
template <class Fn>
void parallel_for(std::size_t count, std::size_t grain, Fn&& fn) {
  if (count == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t most_parts = (count + grain - 1) / grain;
  const std::size_t parts = std::min<std::size_t>(thread_count(), most_parts);
  if (parts <= 1) {
    fn(std::size_t{0}, count);
    return;
  }
  auto part_begin = [&](std::size_t k) { return count / parts * k + std::min(k, count % parts); };
  std::vector<std::thread> workers;
  workers.reserve(parts - 1);
  std::size_t k = 1;
  for (; k < parts; ++k) {
    try {
      workers.emplace_back([&fn, b = part_begin(k), e = part_begin(k + 1)] { fn(b, e); });
    } catch (const std::system_error&) {
      break;  // No more threads to be had: the caller does the rest.
    }
  }
  fn(std::size_t{0}, part_begin(1));
  if (k < parts) fn(part_begin(k), count);
  for (auto& worker : workers) worker.join();
}

}  // namespace platform_v618::imaging::detail
