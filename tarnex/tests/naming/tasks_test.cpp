// The task list against real folders, compared with the order the system lists them in.
#include "cli/tasks.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace tarnex::cli {
namespace {

namespace fs = std::filesystem;
namespace os = platform_v618::os;
using platform_v618::runtime::BlockingPool;
using testing_support::InTempDir;

// The names the system lists, in its order, read independently of the code under test.
std::vector<std::string> system_listing(const fs::path& folder) {
  std::vector<std::string> names;
  // The folder is read with the C directory calls directly, so the expected order does not depend
  // on the code under test.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    ADD_FAILURE() << "opendir " << folder;
    return names;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // readdir also lists the folder itself and its parent; neither can become a task.
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// The listed names among `kept`, in listing order.
std::vector<std::string> listed_in_order(const fs::path& folder, const std::vector<std::string>& kept) {
  std::vector<std::string> out;
  for (const auto& name : system_listing(folder))
    if (std::find(kept.begin(), kept.end(), name) != kept.end()) out.push_back(name);
  return out;
}

// Tasks as their native path texts: std::filesystem's own comparison would let
// "photos//a.png" equal "photos/a.png".
using Tasks = std::vector<std::pair<std::string, std::string>>;

Tasks natives(const std::vector<ProcessingTask>& tasks) {
  Tasks out;
  // native() keeps doubled separators, so the comparison sees them.
  for (const auto& t : tasks) out.emplace_back(t.in_file.native(), t.out_file.native());
  return out;
}

std::vector<std::string> natives(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.native());
  return out;
}

Tasks must_build(const TaskOptions& options, BlockingPool& pool) {
  auto tasks = build_tasks(options, pool);
  if (!tasks) {
    // The failure is recorded and an empty list returned, so the test's following comparison also
    // fails and the test still runs to its end.
    ADD_FAILURE() << tasks.error().message;
    return {};
  }
  return natives(*tasks);
}

class TaskList : public InTempDir {
 protected:
  BlockingPool pool_{2};
};

TEST_F(TaskList, NeitherInputGivesNoTasks) {
  EXPECT_EQ(must_build({}, pool_), Tasks{});
  TaskOptions only_out_file;
  only_out_file.out_file = "x.png";
  only_out_file.out_dir = "out";
  // Output options alone create no task; only in_file or in_dir does.
  EXPECT_EQ(must_build(only_out_file, pool_), Tasks{});
}

TEST_F(TaskList, FileTaskFirstThenTheFolderAndTheSameFileTwice) {
  tmp_.touch("photos/a.jpg");
  tmp_.touch("photos/b.png");
  TaskOptions o;
  o.in_file = "photos/a.jpg";
  o.in_dir = "photos";
  // The file task comes first. Its input exists and no format is set, so its output is the
  // ".tarnex" sibling.
  Tasks expected{{"photos/a.jpg", "photos/a.tarnex.jpg"}};
  for (const auto& name : listed_in_order("photos", {"a.jpg", "b.png"})) {
    fs::path stem = fs::path(name).stem();
    // For example, "b.png" expects "photos/b.tarnex.png", because each input occupies its own
    // unformatted output name. "a.jpg" appears a second time as a folder task.
    expected.push_back({"photos/" + name, "photos/" + stem.native() + ".tarnex" +
                                              fs::path(name).extension().native()});
  }
  EXPECT_EQ(must_build(o, pool_), expected);
}

TEST_F(TaskList, OutFileKeepsItsExtensionAndIgnoresTheFormat) {
  TaskOptions o;
  o.in_file = "a.jpg";  // need not exist: the read fails later
  o.out_file = "b.png";
  o.output_format = OutputFormat::Webp;
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"a.jpg", "b.png"}}));
  tmp_.touch("b.png");
  // With "b.png" now present the output moves to "b.tarnex.png", and overwrite on returns it to
  // "b.png".
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"a.jpg", "b.tarnex.png"}}));
  o.overwrite = true;
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"a.jpg", "b.png"}}));
  // With both, --out-file wins over --out-dir.
  o.out_dir = "out";
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"a.jpg", "b.png"}}));
}

TEST_F(TaskList, OutFileHasNoEffectOnFolderTasks) {
  tmp_.touch("photos/a.jpg");
  TaskOptions o;
  o.in_dir = "photos";
  o.out_file = "b.png";
  // The out_file is not used for folder tasks; the folder entry gets its usual sibling name.
  EXPECT_EQ(must_build(o, pool_),
            (Tasks{{"photos/a.jpg", "photos/a.tarnex.jpg"}}));
}

TEST_F(TaskList, OutDirTakesTheInputsFileName) {
  tmp_.touch("photos/a.jpg");
  tmp_.touch("out/a.jpg");
  TaskOptions o;
  o.in_file = "photos/a.jpg";
  o.out_dir = "out";
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"photos/a.jpg", "out/a.tarnex.jpg"}}));
  o.output_format = OutputFormat::Png;
  // With Png the output becomes "out/a.png", which is free, whereas "out/a.jpg" exists.
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"photos/a.jpg", "out/a.png"}}));
  o.out_dir = "out/";
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"photos/a.jpg", "out/a.png"}}));
  o.out_dir = "";
  // An empty out_dir leaves the bare file name, relative to the current folder.
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"photos/a.jpg", "a.png"}}));
}

TEST_F(TaskList, FolderKeepsOnlySupportedRegularFilesInListingOrder) {
  tmp_.touch("photos/x.JPG");
  tmp_.touch("photos/y.jpeg");
  tmp_.touch("photos/notes.txt");
  tmp_.mkdir("photos/z.png");
  tmp_.touch("photos/z.png/inner.png");  // sub-folders are not entered
  fs::create_symlink("missing.png", "photos/w.png");
  TaskOptions o;
  o.in_dir = "photos";
  o.out_dir = "out";
  Tasks expected;
  for (const auto& name : listed_in_order("photos", {"x.JPG", "y.jpeg"}))
    expected.push_back({"photos/" + name, "out/" + name});
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(must_build(o, pool_), expected);
}

TEST_F(TaskList, FolderTextIsKeptAsGiven) {
  tmp_.touch("photos/a.png");
  TaskOptions o;
  o.in_dir = "photos/";
  o.output_format = OutputFormat::Bmp;
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"photos/a.png", "photos/a.bmp"}}));
  o.in_dir = "photos//";
  // The folder text is joined as given, so "photos//" stays doubled in both paths.
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"photos//a.png", "photos//a.bmp"}}));
  o.in_dir = "./photos";
  EXPECT_EQ(must_build(o, pool_), (Tasks{{"./photos/a.png", "./photos/a.bmp"}}));
}

TEST_F(TaskList, EmptyFolderGivesNoTasks) {
  tmp_.mkdir("empty");
  TaskOptions o;
  o.in_dir = "empty";
  EXPECT_EQ(must_build(o, pool_), Tasks{});
}

TEST_F(TaskList, TwoInputsMeetInOneOutputPath) {
  tmp_.touch("photos/a.jpg");
  tmp_.touch("photos/a.png");
  TaskOptions o;
  o.in_dir = "photos";
  o.output_format = OutputFormat::Png;
  Tasks expected;
  for (const auto& name : listed_in_order("photos", {"a.jpg", "a.png"}))
    expected.push_back({"photos/" + name, "photos/a.tarnex.png"});
  EXPECT_EQ(must_build(o, pool_), expected);
}

TEST_F(TaskList, Errors) {
  tmp_.touch("photos/a.jpg");
  struct Case {
    const char* what;
    TaskOptions options;
    std::string message;
  };
  auto opts = [](std::optional<fs::path> in_file, std::optional<fs::path> out_file,
                 std::optional<fs::path> in_dir) {
    TaskOptions o;
    o.in_file = std::move(in_file);
    o.out_file = std::move(out_file);
    o.in_dir = std::move(in_dir);
    return o;
  };
  // The input file is checked before the output file. An error from the folder discards a valid
  // file task, and an invalid input file is reported instead of anything from the folder.
  const Case cases[] = {
      {"unsupported output", opts("a.jpg", "b.txt", {}), "The output format is not supported: b.txt"},
      {"unsupported input", opts("a.gif", {}, {}), "Input file is not a valid graphic file: a.gif"},
      {"input checked first", opts("a.gif", "b.png", {}), "Input file is not a valid graphic file: a.gif"},
      {"both unsupported", opts("a.gif", "b.txt", {}), "Input file is not a valid graphic file: a.gif"},
      {"no extension", opts("photos", {}, {}), "Input file is not a valid graphic file: photos"},
      {"display form", opts(std::string("a\xFF.gif"), {}, {}),
       "Input file is not a valid graphic file: a\xEF\xBF\xBD.gif"},
      {"missing folder", opts({}, {}, "missing"), "No such file or directory (os error 2)"},
      {"empty folder text", opts({}, {}, ""), "No such file or directory (os error 2)"},
      {"a file as folder", opts({}, {}, "photos/a.jpg"), "Not a directory (os error 20)"},
      {"file task discarded", opts("photos/a.jpg", {}, "missing"), "No such file or directory (os error 2)"},
      {"folder not read", opts("a.gif", {}, "photos"), "Input file is not a valid graphic file: a.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = build_tasks(c.options, pool_);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, c.message);
    EXPECT_TRUE(got.error().causes.empty());
  }
}

TEST_F(TaskList, OneQueryPerTaskInListOrder) {
  tmp_.touch("photos/c.jpg");
  std::vector<fs::path> asked;
  ExistenceQuery taken = [&](const fs::path& p) {
    asked.push_back(p);
    return true;
  };
  TaskOptions o;
  o.in_file = "a.jpg";
  o.out_file = "b.jpg";
  o.in_dir = "photos";
  // The file task asks only about its out_file "b.jpg", and the folder task asks about
  // "photos/c.jpg"; neither input path itself is asked about. Both are taken, so both get
  // ".tarnex".
  auto tasks = build_tasks(o, taken);
  ASSERT_TRUE(tasks.has_value());
  EXPECT_EQ(natives(*tasks), (Tasks{{"a.jpg", "b.tarnex.jpg"},
                                                  {"photos/c.jpg", "photos/c.tarnex.jpg"}}));
  EXPECT_EQ(natives(asked), (std::vector<std::string>{"b.jpg", "photos/c.jpg"}));
}

// Readdir through the seam: counts calls and notes when the stream ended.
int g_readdir_calls = 0;
// Set by counting_readdir once the real readdir returns null.
bool g_listing_ended = false;
// The one entry every scripted read fills, so each read overwrites the previous name.
dirent g_fake_entry;

dirent* counting_readdir(DIR* dir) {
  ++g_readdir_calls;
  // The real readdir still does the reading, so the listing is genuine and only observed.
  dirent* e = ::readdir(dir);
  if (!e) g_listing_ended = true;
  return e;
}

// A listing played from a script: a name is delivered, an empty string is a
// failed read (EIO); past the script's end every read fails when
// `g_fail_forever`, else the listing ends.
std::vector<std::string> g_script;
bool g_fail_forever = false;

dirent* scripted_readdir(DIR*) {
  // The index comes from the call count, so g_readdir_calls must be zero before each build.
  const std::size_t i = static_cast<std::size_t>(g_readdir_calls++);
  if (i >= g_script.size()) {
    // Otherwise null comes back without errno being set, which under the readdir convention reads
    // as the end of the listing.
    if (g_fail_forever) errno = EIO;
    return nullptr;
  }
  if (g_script[i].empty()) {
    errno = EIO;
    return nullptr;
  }
  // Copies the scripted name into the shared entry's name buffer.
  std::strcpy(g_fake_entry.d_name, g_script[i].c_str());
  return &g_fake_entry;
}

class TaskListSeam : public TaskList {
 protected:
  void SetUp() override {
    TaskList::SetUp();
    // The seam state is global, so each test starts from an empty script and a zero count.
    g_readdir_calls = 0;
    g_listing_ended = false;
    g_script.clear();
    g_fail_forever = false;
  }
  void TearDown() override {
    // Puts back the real system calls so that the scripted readdir cannot reach later tests.
    os::detail::Sys::restore();
    TaskList::TearDown();
  }
};

TEST_F(TaskListSeam, FailedReadsAreSkippedUnlessTheyGoOnWithoutEnd) {
  const std::string fail;
  struct Case {
    const char* what;
    std::vector<std::string> script;
    bool fail_forever;
    Tasks tasks;          // when the build succeeds
    std::string error;    // else its message
    int reads;
  };
  // Each run is one short of kListingFailuresInARow, the number of failed reads in a row that ends
  // the listing with an error.
  const std::vector<std::string> seven_failures(kListingFailuresInARow - 1, fail);
  auto concat = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The first row reads a.jpg, fails once, reads b.jpg, then reads the end: 4 calls. In the second
  // row, each entry breaks a run of failures, even notes.txt, which is not kept. That gives three
  // runs plus two entries plus the end read: 3 * (kListingFailuresInARow - 1) + 3.
  const Case cases[] = {
      {"one failure, then more entries", {"a.jpg", fail, "b.jpg"}, false,
       {{"photos/a.jpg", "photos/a.jpg"}, {"photos/b.jpg", "photos/b.jpg"}}, "", 4},
      {"failures broken by entries that are not kept",
       concat({seven_failures, {"notes.txt"}, seven_failures, {"a.jpg"}, seven_failures}), false,
       {{"photos/a.jpg", "photos/a.jpg"}}, "", 3 * (kListingFailuresInARow - 1) + 3},
      {"failures without end after a kept file", {"a.jpg"}, true, {},
       "Input/output error (os error 5)", 1 + kListingFailuresInARow},
      {"failures without end from the start", {}, true, {}, "Input/output error (os error 5)",
       kListingFailuresInARow},
  };
  tmp_.touch("photos/a.jpg");
  tmp_.touch("photos/b.jpg");
  tmp_.touch("photos/notes.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_readdir_calls = 0;
    g_script = c.script;
    g_fail_forever = c.fail_forever;
    // The seam is installed for each case; TearDown restores it once at the end.
    os::detail::Sys::current().readdir = &scripted_readdir;
    TaskOptions o;
    o.in_dir = "photos";
    // With overwrite on, each output equals its input, so the rows list plain pairs.
    o.overwrite = true;
    auto built = build_tasks(o, pool_);
    if (c.error.empty()) {
      ASSERT_TRUE(built.has_value()) << built.error().message;
      EXPECT_EQ(natives(*built), c.tasks);
    } else {
      ASSERT_FALSE(built.has_value());
      EXPECT_EQ(built.error().message, c.error);
    }
    EXPECT_EQ(g_readdir_calls, c.reads);
  }
}

TEST_F(TaskListSeam, WholeListingIsReadBeforeAnyOutputPathIsDerived) {
  for (const char* name : {"a.jpg", "b.png", "c.tif", "d.webp"}) tmp_.touch(fs::path("photos") / name);
  os::detail::Sys::current().readdir = &counting_readdir;
  std::vector<fs::path> asked;
  ExistenceQuery exists = [&](const fs::path& p) {
    // A query before the listing's null read would show that names were derived while reading was
    // still going on.
    EXPECT_TRUE(g_listing_ended) << "queried " << p << " before the listing ended";
    asked.push_back(p);
    // Answering free keeps every output equal to its input, so the recorded queries are the input
    // paths in system order.
    return false;
  };
  TaskOptions o;
  o.in_dir = "photos";
  auto tasks = build_tasks(o, exists);
  ASSERT_TRUE(tasks.has_value());
  std::vector<std::string> expected;
  for (const auto& name : system_listing("photos")) expected.push_back("photos/" + name);
  EXPECT_EQ(natives(asked), expected);  // one query per task, in list order
}

}  // namespace
}  // namespace tarnex::cli
