// Internal faults of a run: exit code 101, one line on standard error, the log kept.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bin/tarnex/app.h"
#include "os/dir.h"
#include "os/thread.h"

namespace fs = std::filesystem;
using platform_v618::os::detail::NativeThread;
using platform_v618::os::detail::Sys;
using platform_v618::os::detail::ThreadSys;

namespace {

// The listing of the input folder, the one the faults strike; the logger lists
// its own folder through the same seam and must still work.
DIR* input_listing = nullptr;

DIR* open_marking_input(const char* path) {
  DIR* dir = ::opendir(path);
  if (fs::path(path).filename() == "in") input_listing = dir;
  return dir;
}

// Injects `fault` into reads of the input folder's listing.
template <dirent* (*fault)()>
void strike_input_listing() {
  Sys::current().opendir = &open_marking_input;
  Sys::current().readdir = [](DIR* dir) { return dir == input_listing ? fault() : ::readdir(dir); };
}

dirent* runs_out_of_memory() { throw std::bad_alloc(); }

dirent* throws() { throw std::runtime_error("listing went wrong"); }

// The exception escapes on a thread of its own while the main sequence waits.
dirent* thread_throws() {
  auto thread = platform_v618::os::Thread::start([] { throw std::logic_error("helper thread went wrong"); });
  if (thread) thread->join();
  return nullptr;
}

int refuse_start(NativeThread*, std::size_t, void (*)(void*), void*) { return EAGAIN; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Case {
  const char* name;
  void (*inject)();
  /// After the program name; "IN", "PHOTO" and "OUT" stand for paths in the test's folder.
  std::vector<std::string> args;
  std::string line;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InternalFault : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child of a death test runs this again: the folder must not depend on the process.
    dir_ = fs::path(TARNEX_BINARY_DIR) / "internal_fault_test" / GetParam().name;
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
    fs::copy_file(fs::path(TARNEX_SOURCE_DIR) / "samples" / "coffee.png", dir_ / "coffee.png");
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs the program's main in this process.
  int run_main(const std::vector<std::string>& args) const {
    std::vector<std::string> full{"tarnex"};
    for (const auto& a : args) {
      if (a == "IN") full.push_back((dir_ / "in").string());
      else if (a == "PHOTO") full.push_back((dir_ / "coffee.png").string());
      else if (a == "OUT") full.push_back((dir_ / "out").string());
      else full.push_back(a);
    }
    return tarnex::app::main(full);
  }

  std::string log_file() const {
    return slurp(dir_ / "state" / "Tarsivo" / "Velmora" / "logs" / "Velmora_rCURRENT.log");
  }

  fs::path dir_;
};

}  // namespace

TEST_P(InternalFault, EndsWithExitCode101AndKeepsTheLog) {
  const Case& c = GetParam();
  EXPECT_EXIT(
      {
        c.inject();
        std::exit(run_main(c.args));
      },
      ::testing::ExitedWithCode(101), ::testing::EndsWith(c.line));
  // What was logged before the fault is in the file, and nothing about it.
  const std::string log = log_file();
  EXPECT_NE(log.find(": {log_dir="), std::string::npos) << log;
  EXPECT_NE(log.find(": Tarnex started.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Internal fault"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, InternalFault, ::testing::Values(
    Case{"AllocationFailsInTheMainSequence", &strike_input_listing<&runs_out_of_memory>,
         {"--in-dir", "IN"}, "Internal fault: memory allocation failed\n"},
    Case{"ExceptionEscapesTheMainSequence", &strike_input_listing<&throws>,
         {"--in-dir", "IN"}, "Internal fault: listing went wrong\n"},
    Case{"ExceptionEscapesAnotherThread", &strike_input_listing<&thread_throws>,
         {"--in-dir", "IN"}, "Internal fault: helper thread went wrong\n"},
    Case{"SessionThreadCannotStart", [] { ThreadSys::current().start = &refuse_start; },
         {"--in-dir", "IN"},
         "Internal fault: failed to start a thread: Resource temporarily unavailable (os error 11)\n"},
    Case{"BlockingPoolThreadCannotStart", [] { ThreadSys::current().start = &refuse_start; },
         {"--in-file", "PHOTO", "--out-dir", "OUT"},
         "Internal fault: failed to start a thread for blocking jobs: Resource temporarily unavailable "
         "(os error 11)\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
// clang-format on
