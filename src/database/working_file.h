#pragma once
// Working copies of compressed parts of BIN files, inflated into the run's temporary directory
// and read from there. Each copy is removed when it goes away, whichever way the work ended.

#include "database/file_source.h"
#include "platform/prompt.h"
#include "platform/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vexo::database {

inline constexpr std::string_view kInvalidFormatMessage = "Invalid or unknown file format.";

// "File access error "PATH"." for a working file that cannot be made or opened.
void showFileAccessError(platform::Prompt& prompt, const std::filesystem::path& path);

class InflatedCopy {
  public:
    explicit InflatedCopy(std::filesystem::path path) : removal_(std::move(path)) {}

    // Creates the working file, reads `stored` bytes from `in`, inflates them to `size` bytes and
    // writes `prefix` and them into the file, then opens source() on it. Sizes above `maxSize`
    // or beyond what the stored bytes can inflate to are refused before anything is allocated.
    // False after telling the user why.
    bool load(platform::Prompt& prompt, FileSource& in, std::uint64_t stored, std::uint64_t size,
              std::uint64_t maxSize, const std::uint8_t* prefix = nullptr,
              std::size_t prefixSize = 0);

    FileSource& source() { return source_; }

  private:
    platform::ScopedFileRemoval removal_; // declared first: the copy is closed before removal
    FileSource source_;
};

} // namespace vexo::database
