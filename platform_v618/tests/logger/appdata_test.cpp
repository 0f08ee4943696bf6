// The application-data folder, the folder-name rule and the log folder.
#include "os/appdata.h"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "logger/logger.h"

namespace platform_v618::os {
namespace {

// The environment the fake getenv answers from.
std::map<std::string, std::string> g_env;

// Answers from g_env as getenv would: a name that is absent gives null, which stands for an unset
// variable. The returned pointer stays valid only until that entry is changed or g_env is cleared.
const char* fake_getenv(const char* name) {
  auto it = g_env.find(name);
  return it == g_env.end() ? nullptr : it->second.c_str();
}

// Sends the lookup's environment reads to fake_getenv, so these tests never read or change the
// process environment.
const detail::EnvSys kFakeSys{&fake_getenv};

// An absent optional means the variable is unset, while an empty string means it is set but empty;
// the table below treats the two alike.
struct EnvCase {
  std::optional<std::string> xdg_state_home;
  std::optional<std::string> home;
  std::optional<std::string> expected;  // absent: the error
};

// The XDG rules; Windows asks for the known folder.
#if !defined(_WIN32)
TEST(RoamingAppDataDir, StateHomeThenHome) {
  // XDG_STATE_HOME is taken only when it is absolute ("/state"), even when HOME is unset. An empty
  // or relative value ("state", "./state") falls back to HOME plus "/.local/state". If HOME is
  // also unset or empty, the result is the error.
  const EnvCase cases[] = {
      {"/state", "/home/u", "/state"},
      {"/state", std::nullopt, "/state"},
      {"", "/home/u", "/home/u/.local/state"},
      {"state", "/home/u", "/home/u/.local/state"},
      {"./state", "/home/u", "/home/u/.local/state"},
      {"state", std::nullopt, std::nullopt},
      {std::nullopt, "/home/u", "/home/u/.local/state"},
      {std::nullopt, "", std::nullopt},
      {"", "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const EnvCase& c : cases) {
    // Each case starts from an empty environment, so a variable set by the previous case cannot
    // leak into this one.
    g_env.clear();
    if (c.xdg_state_home) g_env["XDG_STATE_HOME"] = *c.xdg_state_home;
    if (c.home) g_env["HOME"] = *c.home;
    auto dir = roaming_app_data_dir(kFakeSys);
    if (c.expected) {
      ASSERT_TRUE(dir.has_value()) << dir.error().message;
      EXPECT_EQ(*dir, std::filesystem::path(*c.expected));
    } else {
      // The streamed message is built only when the assertion fails, which means a path came back,
      // so *dir is valid there.
      ASSERT_FALSE(dir.has_value()) << *dir;
      EXPECT_EQ(dir.error().message, "App data directories not supported");
    }
  }
  // Leaves the shared fake environment empty for the tests that follow.
  g_env.clear();
}
#endif

// Letters, digits, spaces, '-' and '_' are kept. Any other character becomes its code point in
// decimal between commas ("/" gives ",47,"). Only a leading dot is replaced: "x.y." stays and ".."
// gives ",46,.". A byte that is not valid UTF-8 becomes 65533. An empty name stays empty.
TEST(AppFolderName, ReplacesWhatMayNotStandInAFolderName) {
  const std::pair<std::string, std::string> cases[] = {
      {"Tarsivo", "Tarsivo"},
      {"Velmora", "Velmora"},
      {"a b-c_d 09", "a b-c_d 09"},
      {"A/B", "A,47,B"},
      {".x", ",46,x"},
      {"x.y.", "x.y."},
      {"..", ",46,."},
      {"a\\b:c", "a,92,b,58,c"},
      {"caf\xC3\xA9", "caf,233,"},
      {"\xE6\x97\xA5", ",26085,"},
      {"\xF0\x9F\x98\x80", ",128512,"},
      {"bad\xFF", "bad,65533,"},
      {"", ""},
  };
  // The input is streamed so that a failure shows which case broke.
  for (const auto& [name, expected] : cases) EXPECT_EQ(app_folder_name(name), expected) << name;
}

// Through the XDG rules; Windows asks for the known folder.
#if !defined(_WIN32)
TEST(LogFolderPath, ComposesTheFolder) {
  // An absolute XDG_STATE_HOME alone is enough, so HOME is left unset.
  g_env = {{"XDG_STATE_HOME", "/state"}};
  auto folder = logger::log_folder_path("Tarsivo", "Velmora", kFakeSys);
  ASSERT_TRUE(folder.has_value()) << folder.error().message;
  EXPECT_EQ(*folder, std::filesystem::path("/state/Tarsivo/Velmora/logs"));

  // Company and app names each go through the folder-name rule before they are joined under the
  // base folder.
  auto odd = logger::log_folder_path("Ta/r", ".Vel", kFakeSys);
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(*odd, std::filesystem::path("/state/Ta,47,r/,46,Vel/logs"));

  // An empty company or app name is refused even though a base folder is available.
  for (auto [company, app] : {std::pair{"", "Velmora"}, std::pair{"Tarsivo", ""}}) {
    auto invalid = logger::log_folder_path(company, app, kFakeSys);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().message, "Invalid app name or author");
  }

  // With no variables at all, the base-folder error comes back unchanged.
  g_env.clear();
  auto unsupported = logger::log_folder_path("Tarsivo", "Velmora", kFakeSys);
  ASSERT_FALSE(unsupported.has_value());
  EXPECT_EQ(unsupported.error().message, "App data directories not supported");
}
#endif

}  // namespace
}  // namespace platform_v618::os
