// Runs the built executable in a temporary folder of its own and reads what it left.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "os/path.h"
#include "os/system.h"
#include "os/utf8.h"

namespace tarnex_e2e {

namespace fs = std::filesystem;

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

#if defined(_WIN32)
// One argument for CommandLineToArgvW, inside cmd's double quotes.
inline std::string shell_quote(const std::string& s) {
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : s) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') q.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    q += c;
  }
  q.append(backslashes, '\\');
  return q + "\"";
}
#else
inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
#endif

/// The name usage lines give the program.
#if defined(_WIN32)
inline const std::string kProgramName = "tarnex.exe";
#else
inline const std::string kProgramName = "tarnex";
#endif

/// `err` without the line ONNX Runtime writes at exit under Wine, which has no graphics.
inline std::string without_wine_exit_line(std::string err) {
  const std::string line = "Failed to create DXGI factory.\n";
  if (const auto at = err.find(line); at != std::string::npos) err.erase(at, line.size());
  return err;
}

/// A temporary working folder with its own application-data folder: XDG_STATE_HOME,
/// or on Windows TARNEX_TEST_APPDATA.
class TarnexRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("tarnex_e2e_" + std::to_string(platform_v618::os::process_id()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "state");
  }
  void TearDown() override {
    if (HasFailure()) return;
    // Under Wine the finished child may hold its working folder a moment longer.
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
      if (!ec) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  /// Runs tarnex with `args` in the folder; standard input is empty. Arguments are
  /// the bytes the program sees: on Windows WTF-8 (os::path_bytes of a path).
  RunResult run(const std::vector<std::string>& args) {
    // Fresh names each run: under Wine a finished child may hold the last ones a moment longer.
    const std::string out_name = ".stdout-" + std::to_string(runs_);
    const std::string err_name = ".stderr-" + std::to_string(runs_);
    ++runs_;
#if defined(_WIN32)
    // The test prefix takes the roaming folder from TARNEX_TEST_APPDATA (cmake/wine-run.in).
    // Arguments are WTF-8, as the program's entry makes them (os/args.h); the command
    // line goes out as UTF-16, so that any name, valid Unicode or not, arrives exactly.
    namespace os = platform_v618::os;
    std::string cmd = "cd /d " + shell_quote(os::path_bytes(dir_)) + " && set \"TARNEX_TEST_APPDATA=" +
                      os::path_bytes(dir_ / "state") + "\" && " + shell_quote(TARNEX_EXE);
    for (const auto& a : args) cmd += " " + shell_quote(a);
    cmd += " > " + out_name + " 2> " + err_name + " < NUL";
    const std::u16string wide = os::utf16_from_wtf8(cmd);
    const int status = ::_wsystem(std::wstring(wide.begin(), wide.end()).c_str());
    RunResult r;
    r.exit_code = status;
    r.err = without_wine_exit_line(slurp(dir_ / err_name));
#else
    std::string cmd = "cd " + shell_quote(dir_.string()) + " && XDG_STATE_HOME=" +
                      shell_quote((dir_ / "state").string()) + " " + shell_quote(TARNEX_EXE);
    for (const auto& a : args) cmd += " " + shell_quote(a);
    cmd += " > " + out_name + " 2> " + err_name + " < /dev/null";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = slurp(dir_ / err_name);
#endif
    r.out = slurp(dir_ / out_name);
    std::error_code ec;
    fs::remove(dir_ / out_name, ec);
    fs::remove(dir_ / err_name, ec);
    return r;
  }

  fs::path log_dir() const { return dir_ / "state" / "Tarsivo" / "Velmora" / "logs"; }
  std::string log_file() const { return slurp(log_dir() / "Velmora_rCURRENT.log"); }

  static fs::path sample(const std::string& name) { return fs::path(TARNEX_SOURCE_DIR) / "samples" / name; }

  fs::path dir_;
  int runs_ = 0;
};

/// Lines of `text` that contain `needle`, in order.
inline std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (line.find(needle) != std::string::npos) found.push_back(line);
    start = nl + 1;
  }
  return found;
}

}  // namespace tarnex_e2e
