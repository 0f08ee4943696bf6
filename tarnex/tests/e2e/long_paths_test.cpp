// Whole runs on paths beyond MAX_PATH: folders of 300 units, and an output that
// fits while its temporary file does not. Messages and log lines show the paths
// as given. Wine 8 does not enforce MAX_PATH, so under it these runs show the
// long forms reach the right files; the conversion tables stand for the limit.
#include "../../../platform_v618/tests/file_fixtures/long_paths.h"
#include "e2e_util.h"
#include "os/dir.h"
#include "os/error.h"
#include "os/file_io.h"

using namespace tarnex_e2e;

namespace {

namespace os = platform_v618::os;
using long_path_fixtures::deepened;
using long_path_fixtures::remove_tree;

#if defined(_WIN32)
constexpr int kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
#else
constexpr int kFileNotFound = ENOENT;
#endif

// The debug form of an ASCII path in log records: quoted, backslashes doubled.
std::string debug_of(const fs::path& p) {
  std::string out = "\"";
  for (char c : os::path_bytes(p)) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out + "\"";
}

std::string task_fields(const fs::path& in, const fs::path& out) {
  return "{in_file=" + debug_of(in) + ", out_file=" + debug_of(out) + "}";
}

// The record of a task on standard error.
std::string task_line(const fs::path& in, const fs::path& out, const std::string& message) {
  return "INFO [tarnex::morvil_core] " + task_fields(in, out) + " " + message;
}

// Whether `text` names a path in its "\\?\" form, plainly or in the debug form.
bool shows_verbatim_form(const std::string& text) { return text.find("\\?\\") != std::string::npos; }

std::string read_through_os(const fs::path& p) {
  const auto bytes = os::read_file(p);
  EXPECT_TRUE(bytes) << p << ": " << bytes.error().message;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void write_through_os(const fs::path& p, const std::string& bytes) {
  const auto written = os::write_file_atomic(p, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(written) << p << ": " << written.error().message;
}

std::vector<fs::path> names_in(const fs::path& dir) {
  std::vector<fs::path> names;
  auto listing = os::read_directory(dir);
  EXPECT_TRUE(listing) << dir << ": " << listing.error().message;
  if (!listing) return names;
  while (auto entry = listing->next()) {
    if (*entry) names.push_back((*entry)->file_name);
  }
  return names;
}

bool is_jpeg(const std::string& bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }

// The standard library's own calls cannot reach what lies beyond MAX_PATH on
// Windows (its remove_all leaves it behind): the long trees go through the os layer.
class LongPaths : public TarnexRun {
 protected:
  void TearDown() override {
    if (!HasFailure()) {
      for (const char* top : {"in", "out", "edge"}) remove_tree(dir_ / top);
    }
    TarnexRun::TearDown();
  }
};

TEST_F(LongPaths, FolderRunWithFoldersOf300Units) {
  const fs::path in = deepened(dir_ / "in", 300);
  // Relative: short as given, 300 units in full.
  const fs::path out_full = deepened(dir_ / "out", 300);
  const fs::path out = out_full.native().substr(dir_.native().size() + 1);
  ASSERT_TRUE(os::create_dir_all(in));
  write_through_os(in / "grace.jpg", slurp(sample("grace_hopper.jpg")));

  const auto r = run({"--in-dir", os::path_bytes(in), "--out-dir", os::path_bytes(out)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(names_in(out_full), std::vector<fs::path>{"grace.jpg"});
  EXPECT_TRUE(is_jpeg(read_through_os(out_full / "grace.jpg")));

  EXPECT_EQ(lines_with(r.err, "Processing task"),
            std::vector{task_line(in / "grace.jpg", out / "grace.jpg", "Processing task")});
  EXPECT_EQ(lines_with(r.err, "Task processed successfully"),
            std::vector{task_line(in / "grace.jpg", out / "grace.jpg", "Task processed successfully")});
  const std::string log = log_file();
  const auto logged = lines_with(log, "Processing task");
  ASSERT_EQ(logged.size(), 1u) << log;
  EXPECT_TRUE(logged[0].ends_with(task_fields(in / "grace.jpg", out / "grace.jpg") + " Processing task")) << logged[0];
  EXPECT_FALSE(shows_verbatim_form(r.err)) << r.err;
  EXPECT_FALSE(shows_verbatim_form(log)) << log;
}

// An output of 250 units: its temporary name, 15 units longer, is beyond MAX_PATH,
// the first time (a new file) and the second (replacing it).
TEST_F(LongPaths, FileTaskWhoseTemporaryFileIsBeyondMaxPath) {
  const std::size_t name_units = fs::path("/grace.jpg").native().size();
  const fs::path folder = deepened(dir_ / "edge", 250 - name_units);
  const fs::path out = folder / "grace.jpg";
  ASSERT_EQ(out.native().size(), 250u);
  spit(dir_ / "grace.jpg", slurp(sample("grace_hopper.jpg")));

  const auto made = run({"-i", "grace.jpg", "-o", os::path_bytes(out)});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(names_in(folder), std::vector<fs::path>{"grace.jpg"});
  const std::string first = read_through_os(out);
  EXPECT_TRUE(is_jpeg(first));
  EXPECT_EQ(lines_with(made.err, "Processing task"),
            std::vector{task_line("grace.jpg", out, "Processing task")});

  const auto replaced = run({"-i", "grace.jpg", "-o", os::path_bytes(out), "--overwrite", "-b", "red"});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(names_in(folder), std::vector<fs::path>{"grace.jpg"});
  const std::string second = read_through_os(out);
  EXPECT_TRUE(is_jpeg(second));
  EXPECT_NE(second, first);
  EXPECT_FALSE(shows_verbatim_form(made.err + replaced.err + log_file()));

  // Errors name the path as given; a missing file in a long folder is simply not found.
  const auto wrong_type = run({"-i", "grace.jpg", "-o", os::path_bytes(folder / "grace.txt")});
  EXPECT_EQ(wrong_type.exit_code, 1);
  EXPECT_EQ(lines_with(wrong_type.err, "Error: "),
            std::vector<std::string>{"Error: The output format is not supported: " +
                                     os::path_bytes(folder / "grace.txt")});
  const auto missing = run({"-i", os::path_bytes(folder / "missing.jpg"), "-o", "out.jpg"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(lines_with(missing.err, "Error: "),
            std::vector<std::string>{"Error: " + platform_v618::os_error(kFileNotFound).message});
}

}  // namespace
