// The defaults file must land in a directory the user can write, found the way desktop
// conventions say: XDG_CONFIG_HOME when it is set to an absolute path, else ~/.config.

#include "platform/app_paths.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vexo::platform {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)

// Sets or clears one environment variable for the test and puts the old value back after it.
class ScopedEnv {
  public:
    // The old value is copied into a string before the change, because the pointer from getenv may
    // no longer be valid once setenv or unsetenv has run.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            previous_ = old;
        apply(value);
    }
    // A variable that did not exist before has no saved value, so it is removed again rather than
    // left empty.
    ~ScopedEnv() { apply(previous_); }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // No value and an empty string differ here: the first removes the variable, the second sets it
    // to empty text. The tests below rely on both cases.
    void apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> previous_;
};

// GoogleTest builds a new fixture for each test, so every test starts with three fresh
// directories.
class AppPathsTest : public ::testing::Test {
  protected:
    TempDir home = *TempDir::create();
    TempDir xdg = *TempDir::create();
    TempDir program = *TempDir::create();
};

TEST_F(AppPathsTest, XdgConfigHomeWhenSet) {
    ScopedEnv homeEnv("HOME", home.path().string());
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg.path().string());

    const fs::path expectedDir = xdg.path() / "VexoEditor";
    EXPECT_EQ(userConfigDir(), expectedDir);
    EXPECT_TRUE(fs::is_directory(expectedDir));
    EXPECT_EQ(defaultsFilePath(program.path()), expectedDir / "Vexo_settings.ini");
    // HOME is set as well, to show that the fallback is not even created when XDG_CONFIG_HOME
    // applies.
    EXPECT_FALSE(fs::exists(home.path() / ".config"));
}

TEST_F(AppPathsTest, HomeConfigWhenXdgConfigHomeIsUnsetEmptyOrRelative) {
    const std::optional<std::string> xdgValues[] = {std::nullopt, "", "relative/config"};
    for (const auto& value : xdgValues) {
        SCOPED_TRACE(value ? "\"" + *value + "\"" : "unset");
        ScopedEnv homeEnv("HOME", home.path().string());
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", value);

        const fs::path expectedDir = home.path() / ".config" / "VexoEditor";
        EXPECT_EQ(userConfigDir(), expectedDir);
        EXPECT_TRUE(fs::is_directory(expectedDir));
        EXPECT_EQ(defaultsFilePath(program.path()), expectedDir / "Vexo_settings.ini");
        // Removing the directory makes the next value prove that it is created anew; otherwise the
        // one left from the round before would satisfy the check.
        fs::remove_all(home.path() / ".config");
    }
}

TEST_F(AppPathsTest, ANewConfigDirectoryIsTheUsersAlone) {
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg.path().string());
    const fs::path dir = userConfigDir();
    ASSERT_TRUE(fs::is_directory(dir));
    // The mask keeps the nine permission bits, which must be exactly 0700. A plain create under
    // the common umask of 022 would give 0755 and fail.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(AppPathsTest, AnExistingConfigDirectoryIsUsedAsItIs) {
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg.path().string());
    const fs::path dir = xdg.path() / "VexoEditor";
    fs::create_directory(dir);
    // Mode 0750 differs from the 0700 a new directory gets, so a call that reset the permissions
    // would be noticed.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::ofstream(dir / "Vexo_settings.ini") << "kept";

    EXPECT_EQ(userConfigDir(), dir);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The four bytes of "kept" show that the existing settings file was neither emptied nor
    // replaced.
    EXPECT_EQ(fs::file_size(dir / "Vexo_settings.ini"), 4u);
}

TEST_F(AppPathsTest, TheProgramDirectoryIsNeverUsedOutsideWindows) {
    // Even a writable program directory belongs to the installation here.
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg.path().string());
    // Asserted first, so that the result below cannot be explained by a program directory that
    // merely was not writable.
    ASSERT_TRUE(isWritableDirectory(program.path()));
    EXPECT_EQ(defaultsFilePath(program.path()).parent_path(), xdg.path() / "VexoEditor");
    EXPECT_TRUE(fs::is_empty(program.path()));
}

#else

TEST(AppPathsTest, WritableProgramDirectoryHoldsTheFile) {
    TempDir program = *TempDir::create();
    EXPECT_EQ(defaultsFilePath(program.path()), program.path() / "Vexo_settings.ini");
}

TEST(AppPathsTest, UnusableProgramDirectoryFallsBackToTheConfigDirectory) {
    TempDir program = *TempDir::create();
    // A path that does not exist stands for any program directory where no file can be created.
    EXPECT_EQ(defaultsFilePath(program.path() / "missing"), userConfigDir() / "Vexo_settings.ini");
}

#endif

TEST(AppPathsWritableTest, TellsWhereAFileCanBeCreated) {
    TempDir dir = *TempDir::create();
    const fs::path file = dir.file("plain file");
    std::ofstream(file) << "x";

    EXPECT_TRUE(isWritableDirectory(dir.path()));
    EXPECT_FALSE(isWritableDirectory(dir.path() / "missing"));
    EXPECT_FALSE(isWritableDirectory(file));
    // Here the parent is a plain file, so the path cannot exist, and the answer must be false
    // rather than an exception.
    EXPECT_FALSE(isWritableDirectory(file / "below"));
    // The probe leaves nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace vexo::platform
