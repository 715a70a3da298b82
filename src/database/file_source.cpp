/*
 * Reads files through one buffer window and writes whole files in a single pass. read() copies out
 * of the window and refill() moves it on once it is used up, while seek() and skip() stay inside
 * it when they can. For an open file the stdio position matches bufferStart_ + filled_, which
 * refill() relies on to read the next block.
 */
#include "database/file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vexo::database {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    std::wstring wmode(mode, mode + std::strlen(mode));
    return ::_wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool FileSource::open(const std::filesystem::path& path) {
    close();
    std::error_code ec;
    // On POSIX systems fopen can open a directory for reading, so the file type is checked first.
    // The error_code form reports a missing path as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    file_ = openFile(path, "rb");
    if (!file_)
        return false;
    const auto size = std::filesystem::file_size(path, ec);
    size_ = ec ? 0 : size;
    buffer_.resize(kBufferSize);
    bufferStart_ = 0;
    position_ = filled_ = 0;
    return true;
}

void FileSource::close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    bufferStart_ = 0;
    position_ = filled_ = 0;
}

bool FileSource::refill() {
    // Must run before filled_ is overwritten. With 65536 bytes used up, the start goes from 0 to
    // 65536 and the position to 0, so tell() stays the same.
    bufferStart_ += filled_;
    position_ = 0;
    filled_ = file_ ? std::fread(buffer_.data(), 1, buffer_.size(), file_) : 0;
    return filled_ > 0;
}

std::size_t FileSource::read(void* dest, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(dest);
    std::size_t done = 0;
    while (done < n) {
        if (position_ == filled_ && !refill())
            break;
        // A request may span two windows: for 10 bytes with 4 left, this copies 4, refills, then
        // copies 6.
        const std::size_t take = std::min(n - done, filled_ - position_);
        std::memcpy(out + done, buffer_.data() + position_, take);
        position_ += take;
        done += take;
    }
    return done;
}

std::uint64_t FileSource::skip(std::uint64_t n) {
    // Clamped because seek() refuses offsets past the end: at 90 of 100 bytes, skipping 20 moves
    // 10.
    const std::uint64_t target = std::min(tell() + n, size_);
    const std::uint64_t before = tell();
    return seek(target) ? target - before : 0;
}

bool FileSource::seek(std::uint64_t offset) {
    if (!file_ || offset > size_)
        return false;
    // The end of the window counts as inside: the stdio position is already there, so the next
    // read simply refills.
    if (offset >= bufferStart_ && offset <= bufferStart_ + filled_) {
        position_ = static_cast<std::size_t>(offset - bufferStart_);
        return true;
    }
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    bufferStart_ = offset;
    position_ = filled_ = 0;
    return true;
}

bool writeWholeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                    const std::uint8_t* prefix, std::size_t prefixSize) {
    std::FILE* f = openFile(path, "wb");
    if (!f)
        return false;
    bool ok = (prefixSize == 0 || std::fwrite(prefix, 1, prefixSize, f) == prefixSize) &&
              (size == 0 || std::fwrite(data, 1, size, f) == size);
    // fclose comes first so that the file is closed even after a failed write; it also flushes, so
    // a late write error shows up here.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool replaceFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    // The partial file shares the target's directory because a rename cannot cross file systems.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::random_device seed;
    std::error_code ec;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A hidden name beside the target: ".NAME.NUMBER.part".
        std::string name(1, '.');
        name += path.filename().string();
        name += '.';
        name += std::to_string(seed());
        name += ".part";
        const fs::path partial = dir / name;
#if defined(_WIN32)
        if (fs::exists(partial, ec))
            continue;
        std::FILE* f = openFile(partial, "wb");
#else
        // O_EXCL: never write through a name someone else put there.
        const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            // Only a name collision is worth another random number; other errors would just
            // repeat.
            if (errno == EEXIST)
                continue;
            return false;
        }
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f)
            ::close(fd);
#endif
        if (!f)
            return false;
        bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
        ok = std::fflush(f) == 0 && ok;
#if !defined(_WIN32)
        // The data has to reach the disk before the rename, or a crash could leave the new name on
        // incomplete contents.
        ok = ok && ::fsync(::fileno(f)) == 0;
#endif
        ok = std::fclose(f) == 0 && ok;
        if (ok) {
            fs::rename(partial, path, ec);
            ok = !ec;
        }
        if (!ok)
            fs::remove(partial, ec);
        return ok;
    }
    return false;
}

} // namespace vexo::database
