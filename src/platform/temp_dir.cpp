/*
 * Creates and deletes temporary directories and files, tying each one to the object that holds its
 * path. A non-empty path_ in a TempDir means that the object owns that directory: create hands out
 * such objects, a move passes the ownership on and empties the source, and removeAll clears the
 * path once it has tried the deletion. Deletion errors go into a local error_code, so a failed
 * cleanup stays silent.
 */
#include "platform/temp_dir.h"

#include <random>
#include <string>
#include <system_error>

#if defined(_WIN32)
#else
#include <cstdlib>
#include <vector>
#endif

namespace vexo::platform {

namespace fs = std::filesystem;

std::optional<TempDir> TempDir::create(const fs::path& parent) {
    std::error_code ec;
    fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
    if (ec || base.empty())
        return std::nullopt;
#if defined(_WIN32)
    // No mkdtemp here: try random names until create_directory makes a new one.
    std::random_device seed;
    std::mt19937_64 gen(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("Temp" + std::to_string(gen() & 0xFFFFFFFFu));
        // create_directory returns false without an error when the directory already exists, so a
        // taken name only leads to the next attempt.
        if (fs::create_directory(candidate, ec) && !ec)
            return TempDir(candidate);
    }
    return std::nullopt;
#else
    std::string pattern = (base / "vexo-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the directory with mode 0700 and never reuses an existing one.
    if (::mkdtemp(buffer.data()) == nullptr)
        return std::nullopt;
    return TempDir(fs::path(buffer.data()));
#endif
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        removeAll();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() {
    removeAll();
}

void TempDir::removeAll() noexcept {
    if (path_.empty())
        return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    path_.clear();
}

ScopedFileRemoval::~ScopedFileRemoval() {
    std::error_code ec;
    fs::remove(path_, ec);
}

} // namespace vexo::platform
