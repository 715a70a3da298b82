/*
 * Inflates a compressed block from an open source into a working file, then opens that file for
 * reading. The sizes are checked first, then the packed bytes are read and unpacked in memory, and
 * the optional prefix and the result are written out. Every failure returns false.
 */
#include "database/working_file.h"

#include "database/bin_format.h"
#include "database/compression.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vexo::database {

void showFileAccessError(platform::Prompt& prompt, const std::filesystem::path& path) {
    prompt.show("File access error \"" + path.string() + "\".", platform::Icon::Error, {},
                platform::Owner::None);
}

bool InflatedCopy::load(platform::Prompt& prompt, FileSource& in, std::uint64_t stored,
                        std::uint64_t size, std::uint64_t maxSize, const std::uint8_t* prefix,
                        std::size_t prefixSize) {
    const std::filesystem::path& path = removal_.path();
    std::FILE* file = openFile(path, "w+b");
    if (!file) {
        showFileAccessError(prompt, path);
        return false;
    }
    // Only for use while the file is still open, since it closes it; `tell` is false when the user
    // already has a message.
    auto fail = [&](bool tell) {
        std::fclose(file);
        if (tell)
            prompt.show(kInvalidFormatMessage, platform::Icon::Error);
        return false;
    };
    // The order matters: `stored` is first held to what the source has left, which bounds the
    // product and both buffers allocated below.
    if (stored > in.remaining() || size > maxSize || size > stored * binfmt::kMaxInflateRatio + 64)
        return fail(true);
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(stored));
    if (in.read(packed.data(), packed.size()) != packed.size())
        return fail(true);
    std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(size));
    if (decompressBuffer(prompt, packed.size(), packed.data(), unpacked.size(), unpacked.data(),
                         {}) != 0)
        return fail(false); // the wrapper has told the user
    packed = {};
    bool written = (prefixSize == 0 || std::fwrite(prefix, 1, prefixSize, file) == prefixSize) &&
                   (unpacked.empty() ||
                    std::fwrite(unpacked.data(), 1, unpacked.size(), file) == unpacked.size());
    // fclose stands first so that it runs even after a failed write; its result counts because
    // buffered bytes may reach the disk only now.
    written = std::fclose(file) == 0 && written;
    if (!written) {
        prompt.show(kInvalidFormatMessage, platform::Icon::Error);
        return false;
    }
    if (!source_.open(path)) {
        showFileAccessError(prompt, path);
        return false;
    }
    return true;
}

} // namespace vexo::database
