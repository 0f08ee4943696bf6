// Names beyond ASCII and names that are not valid Unicode, from the command line to
// the file system, and back into messages and log lines.
#include <algorithm>
#include <cerrno>

#include "e2e_util.h"
#include "os/error.h"
#include "os/path.h"

using namespace tarnex_e2e;

namespace {

namespace os = platform_v618::os;

// A name that is not valid Unicode, in the platform's own form: an unpaired
// surrogate on Windows, a byte that is no UTF-8 on POSIX. Its text form has one
// U+FFFD; its debug form in log lines is U+FFFD on Windows, the escaped byte on POSIX.
#if defined(_WIN32)
const fs::path kOdd(std::wstring(L"ph") + wchar_t(0xD800) + L"to");
const std::string kOddDebug = "ph\xEF\xBF\xBDto";
constexpr int kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr int kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND, also for a missing folder
#else
const fs::path kOdd(std::string("ph\xFFto"));
const std::string kOddDebug = "ph\\xFFto";
constexpr int kFileNotFound = ENOENT;
constexpr int kPathNotFound = ENOENT;
#endif
const std::string kOddText = "ph\xEF\xBF\xBDto";
// What a lossy conversion would have made of kOdd.
const fs::path kDecoy(u8"ph\uFFFDto");

// Built from UTF-8 by the standard library, independently of the code under test.
const fs::path kBooks(u8"B\u00FCcher");
const fs::path kEnye(u8"\u00F1");
const std::string kBooksText = "B\xC3\xBC" "cher";
const std::string kEnyeText = "\xC3\xB1";

// A name beyond ASCII that the platform's files can hold: kOdd on POSIX. Wine keeps
// its files on a UTF-8 file system and cannot create a name with an unpaired
// surrogate, so there kOdd is checked against kDecoy instead.
#if defined(_WIN32)
const fs::path kStored(u8"\u00C5ngstr\u00F6m");
const std::string kStoredText = "\xC3\x85ngstr\xC3\xB6m";
const std::string kStoredDebug = kStoredText;
#else
const fs::path kStored = kOdd;
const std::string kStoredText = kOddText;
const std::string kStoredDebug = kOddDebug;
#endif

fs::path with(const fs::path& name, std::string_view suffix) {
  fs::path out = name;
  out += std::string(suffix);
  return out;
}

// The bytes the program's entry makes of such an argument (os/args.h).
std::string arg(const fs::path& p) { return os::path_bytes(p); }

// The names in `folder` as the system lists them, sorted.
std::vector<fs::path::string_type> listing(const fs::path& folder) {
  std::vector<fs::path::string_type> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().native());
  EXPECT_FALSE(ec) << ec.message();
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<fs::path::string_type> natives(std::vector<fs::path> paths) {
  std::vector<fs::path::string_type> out;
  for (const auto& p : paths) out.push_back(p.native());
  std::sort(out.begin(), out.end());
  return out;
}

// The text of a path joined with the platform's separator, and its debug form.
std::string text_of(std::initializer_list<std::string> parts, std::string_view separator = "") {
  if (separator.empty()) separator = os::kNativeRules == os::PathRules::Windows ? "\\" : "/";
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : std::string(separator)) + part;
  return out;
}

std::string debug_of(std::initializer_list<std::string> parts) {
  return "\"" + text_of(parts, os::kNativeRules == os::PathRules::Windows ? "\\\\" : "/") + "\"";
}

bool is_png(const std::string& bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }

using Names = TarnexRun;

TEST_F(Names, FileTaskReadsAndWritesExactlyTheNamesGiven) {
  fs::create_directories(dir_ / kBooks);
  fs::copy_file(sample("grace_hopper.jpg"), dir_ / kBooks / with(kStored, ".jpg"));
  const auto r = run({"-i", arg(kBooks / with(kStored, ".jpg")), "-o", arg(kStored / with(kEnye, ".png"))});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(listing(dir_ / kStored), natives({with(kEnye, ".png")}));
  EXPECT_TRUE(is_png(slurp(dir_ / kStored / with(kEnye, ".png"))));
  EXPECT_EQ(listing(dir_ / kBooks), natives({with(kStored, ".jpg")}));

  const std::string fields = "{in_file=" + debug_of({kBooksText, kStoredDebug + ".jpg"}) +
                             ", out_file=" + debug_of({kStoredDebug, kEnyeText + ".png"}) + "}";
  EXPECT_EQ(lines_with(r.err, "Processing task"),
            std::vector<std::string>{"INFO [tarnex::morvil_core] " + fields + " Processing task"});
  const auto logged = lines_with(log_file(), "Processing task");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(fields), std::string::npos) << logged[0];
}

TEST_F(Names, FolderTaskListsAndWritesExactlyTheNamesFound) {
  fs::create_directories(dir_ / kStored);
  fs::copy_file(sample("grace_hopper.jpg"), dir_ / kStored / with(kStored, ".jpg"));
  fs::copy_file(sample("grace_hopper.jpg"), dir_ / kStored / with(kEnye, ".JPG"));
  // The output folder, made by the run, holds both kinds of name too.
  const fs::path out = kBooks / kStored;
  const auto r = run({"--in-dir", arg(kStored), "--out-dir", arg(out), "--output-format", "png"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(listing(dir_ / out), natives({with(kStored, ".png"), with(kEnye, ".png")}));
  for (const auto& name : listing(dir_ / out)) EXPECT_TRUE(is_png(slurp(dir_ / out / name)));

  const auto done = lines_with(r.err, "Task processed successfully");
  ASSERT_EQ(done.size(), 2u) << r.err;
  for (const std::string& name : {kStoredDebug, kEnyeText}) {
    const std::string out_file = "out_file=" + debug_of({kBooksText, kStoredDebug, name + ".png"}) + "}";
    EXPECT_EQ(std::count_if(done.begin(), done.end(), [&](const auto& l) { return l.find(out_file) != l.npos; }),
              1)
        << out_file << "\n" << r.err;
  }
}

// A name that is not valid Unicode reaches the file calls as given: the file that a
// replacement character would name is never touched.
TEST_F(Names, NameThatIsNotValidUnicodeIsNeverReplacedOnTheWayToTheFiles) {
  fs::create_directories(dir_ / kDecoy);
  fs::copy_file(sample("grace_hopper.jpg"), dir_ / kDecoy / "a.jpg");
  fs::copy_file(sample("grace_hopper.jpg"), dir_ / with(kDecoy, ".jpg"));

  const auto read = run({"-i", arg(with(kOdd, ".jpg")), "-o", "out.png"});
  EXPECT_EQ(read.exit_code, 1);
  EXPECT_EQ(lines_with(read.err, "Error: "),
            std::vector<std::string>{"Error: " + platform_v618::os_error(kFileNotFound).message});
  EXPECT_EQ(lines_with(read.err, "Processing task").size(), 1u);
  EXPECT_NE(read.err.find("{in_file=\"" + kOddDebug + ".jpg\", out_file=\"out.png\"}"), std::string::npos)
      << read.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));

  const auto listed = run({"--in-dir", arg(kOdd), "--out-dir", "out"});
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_EQ(lines_with(listed.err, "Error: "),
            std::vector<std::string>{"Error: " + platform_v618::os_error(kPathNotFound).message});
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

// Errors of the command line and of the task list show names in their text form.
TEST_F(Names, MessagesShowTheTextForm) {
  fs::path odd_extension("a.pn");
  odd_extension += kOdd;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    std::string err;  // the last line of standard error
  };
  const Case cases[] = {
      {"input of another type", {"-i", arg(with(kOdd, ".gif"))}, 1,
       "Error: Input file is not a valid graphic file: " + kOddText + ".gif"},
      // An extension that is not valid text counts as none of the supported ones.
      {"extension not valid text", {"-i", arg(odd_extension)}, 1,
       "Error: Input file is not a valid graphic file: a.pn" + kOddText},
      {"output of another type", {"-i", "a.png", "-o", arg(kBooks / with(kOdd, ".txt"))}, 1,
       "Error: The output format is not supported: " + text_of({kBooksText, kOddText + ".txt"})},
      {"empty folder text", {"--in-dir", ""}, 1, "Error: " + platform_v618::os_error(kPathNotFound).message},
      {"missing folder", {"--in-dir", "missing"}, 1, "Error: " + platform_v618::os_error(kPathNotFound).message},
      {"a stray word", {arg(with(kOdd, ".jpg"))}, 2, "For more information, try '--help'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    ASSERT_FALSE(r.err.empty());
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last, c.err + "\n");
    if (c.exit_code == 2) {
      EXPECT_NE(r.err.find("error: unexpected argument '" + kOddText + ".jpg' found"), r.err.npos) << r.err;
    }
  }
}

}  // namespace
