/*
 * Works out where the defaults file goes, from environment variables and, on Windows, a trial
 * write in the program's directory. A lookup that fails gives an empty path, which the next step
 * takes as the cue for its fallback. Nothing is cached, so each call of userConfigDir reads the
 * environment and tries to make the directory again.
 */
#include "platform/app_paths.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <cwchar>
#else
#include <pwd.h>
#include <unistd.h>
#include <vector>
#endif

namespace vexo::platform {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
fs::path environmentPath(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value != nullptr ? fs::path(value) : fs::path();
}
#else
// An unset variable and an empty one both give an empty path, so callers need only one test.
fs::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? fs::path(value) : fs::path();
}

// HOME can be missing (services, some sandboxes); the password database still knows the home.
fs::path homeDirectory() {
    fs::path home = environmentPath("HOME");
    if (!home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to report, hence the 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 too, but leaves `found` null. pw_dir points into `buffer`,
    // so the path has to be copied out before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return fs::path(found->pw_dir);
    return {};
}
#endif

fs::path configBase() {
#if defined(_WIN32)
    fs::path base = environmentPath(L"APPDATA");
    if (base.empty()) {
        const fs::path profile = environmentPath(L"USERPROFILE");
        if (!profile.empty())
            base = profile / "AppData" / "Roaming";
    }
    return base;
#else
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
    const fs::path xdg = environmentPath("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.is_absolute())
        return xdg;
    const fs::path home = homeDirectory();
    return home.empty() ? fs::path() : home / ".config";
#endif
}

} // namespace

fs::path userConfigDir() {
    // With no home at all the files land in the working directory rather than nowhere.
    const fs::path base = configBase();
    fs::path dir = base.empty() ? fs::path(kConfigDirName) : base / kConfigDirName;
    std::error_code ec;
    // True only when the directory was newly made: an existing one keeps its permissions, a new
    // one is set to 0700.
    if (fs::create_directories(dir, ec) && !ec)
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return dir;
}

bool isWritableDirectory(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return false;
    const fs::path probe = dir / ".vexo-write-probe";
    bool writable = false;
    {
        // The inner block closes the file before the removal, because Windows normally refuses to
        // delete an open file.
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        writable = static_cast<bool>(out);
    }
    if (writable)
        fs::remove(probe, ec);
    return writable;
}

fs::path defaultsFilePath([[maybe_unused]] const fs::path& programDir) {
#if defined(_WIN32)
    if (isWritableDirectory(programDir))
        return programDir / kDefaultsFileName;
#endif
    return userConfigDir() / kDefaultsFileName;
}

} // namespace vexo::platform
