// The processor count that sizes ONNX Runtime's thread pool.
#include "os/system.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace platform_v618::os {
namespace {

// Windows (and Wine) count the logical processors of the system information, which the
// system also states in NUMBER_OF_PROCESSORS of every process's environment. Linux
// counts those the process may use, which the machine's count bounds.
TEST(ProcessorCount, IsTheSystemsLogicalProcessors) {
  const unsigned count = processor_count();
  EXPECT_GT(count, 0u);
#if defined(_WIN32)
  const auto stated = env_var("NUMBER_OF_PROCESSORS");
  ASSERT_TRUE(stated.has_value());
  EXPECT_EQ(std::to_string(count), *stated);
#else
  EXPECT_LE(count, std::thread::hardware_concurrency());
#endif
}

}  // namespace
}  // namespace platform_v618::os
