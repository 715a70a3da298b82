#pragma once
// The run's private temporary directory. Every working file of the program lives here; the
// directory and whatever is left in it are removed when the object goes away.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vexo::platform {

class TempDir {
  public:
    // Makes a fresh directory that only the current user can enter, below the system's
    // temporary path (or below `parent` when given). Nothing when it cannot be made.
    static std::optional<TempDir> create(const std::filesystem::path& parent = {});

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(std::string_view name) const { return path_ / name; }

  private:
    explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
    void removeAll() noexcept;

    std::filesystem::path path_;
};

// Deletes one working file when it goes out of scope, whichever way the work ended.
class ScopedFileRemoval {
  public:
    explicit ScopedFileRemoval(std::filesystem::path path) : path_(std::move(path)) {}
    ~ScopedFileRemoval();
    ScopedFileRemoval(const ScopedFileRemoval&) = delete;
    ScopedFileRemoval& operator=(const ScopedFileRemoval&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace vexo::platform
