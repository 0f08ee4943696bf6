/*
 * Checks the text format_error_report builds from an Error's message and causes, and what
 * report_main_result returns and writes to a given stream on success and on failure.
 */
#include <gtest/gtest.h>

#include "bin/tarnex/app.h"

using platform_v618::Error;
using tarnex::app::format_error_report;

// A single cause is printed bare under "Caused by:". Two or more are numbered from 0, and each
// further line of a cause is indented to where its text starts, so "b" sits seven spaces in, under
// "    0: a".
TEST(ErrorReport, Layouts) {
  struct Case {
    Error error;
    const char* expected;
  };
  const Case cases[] = {
      {Error("No such file or directory (os error 2)"), "Error: No such file or directory (os error 2)\n"},
      {Error("Log cannot be written", {"Permission denied (os error 13)"}),
       "Error: Log cannot be written\n\nCaused by:\n    Permission denied (os error 13)\n"},
      {Error("outer", {"middle", "inner"}), "Error: outer\n\nCaused by:\n    0: middle\n    1: inner\n"},
      // Lines after the first of a cause are indented under its text.
      {Error("outer", {"line one\nline two"}), "Error: outer\n\nCaused by:\n    line one\n    line two\n"},
      {Error("outer", {"a\nb", "c"}), "Error: outer\n\nCaused by:\n    0: a\n       b\n    1: c\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_error_report(c.error), c.expected);
}

// The index is right-aligned in a five-wide field: "0" gets four leading spaces and "10" three, so
// the colons stay in one column.
TEST(ErrorReport, ElevenCausesKeepTheFieldWidth) {
  std::vector<std::string> causes;
  for (int i = 0; i < 11; ++i) causes.push_back("c" + std::to_string(i));
  const std::string report = format_error_report(Error("e", causes));
  EXPECT_NE(report.find("\n    0: c0\n"), std::string::npos);
  EXPECT_NE(report.find("\n   10: c10\n"), std::string::npos);
}

TEST(ErrorReport, ExitCodes) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(tarnex::app::report_main_result({}, sink), 0);
  EXPECT_EQ(std::ftell(sink), 0);  // success writes nothing
  EXPECT_EQ(tarnex::app::report_main_result(std::unexpected(Error("boom")), sink), 1);
  std::fseek(sink, 0, SEEK_SET);
  char buf[64] = {};
  // Twelve bytes is exactly "Error: boom\n", the report of an error with no causes, returned with
  // exit code 1.
  EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, sink), 12u);
  EXPECT_STREQ(buf, "Error: boom\n");
  std::fclose(sink);
}
