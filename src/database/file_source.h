#pragma once
// Buffered reading of a BIN file or one of its inflated working copies. Records are small, so the
// reader asks for a few bytes at a time; the buffer keeps that cheap.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace vexo::database {

class FileSource {
  public:
    FileSource() = default;
    ~FileSource() { close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    // Reads up to n bytes; fewer only at the end of the file.
    std::size_t read(void* dest, std::size_t n);
    // Skips up to n bytes; fewer only at the end of the file.
    std::uint64_t skip(std::uint64_t n);
    // False when the offset lies beyond the end of the file.
    bool seek(std::uint64_t offset);
    std::uint64_t tell() const { return bufferStart_ + position_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t remaining() const { return size_ > tell() ? size_ - tell() : 0; }

  private:
    bool refill();

    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0; // file offset of buffer_[0]
    std::size_t position_ = 0;      // read position within the buffer
    std::size_t filled_ = 0;        // valid bytes in the buffer
};

// Writes a whole buffer to a new file. False when the file cannot be made or not every byte
// reached it.
bool writeWholeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                    const std::uint8_t* prefix = nullptr, std::size_t prefixSize = 0);

// Puts `data` in place of the file at `path`: written to a new file beside it first and renamed
// over it only when complete, so that a failed write leaves the old file untouched.
bool replaceFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

std::FILE* openFile(const std::filesystem::path& path, const char* mode);

} // namespace vexo::database
