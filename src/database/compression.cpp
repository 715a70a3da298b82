/*
 * Compresses and inflates whole buffers with zlib. The two functions that take a prompt turn a
 * failure into a message box and a plain result, while compressWithLevel beneath them reports only
 * a status and a trace on stderr. Lengths are compared with zlib's own integer types before they
 * are cast, so an oversized buffer is refused rather than cut short.
 */
#include "database/compression.h"

#include <zlib.h>

#include <cstdio>
#include <limits>

namespace vexo::database {

namespace {

constexpr std::string_view kDefaultTitle = "Compression";

// Diagnostics for whoever runs the program from a terminal; the user gets the message box.
void trace(int line) {
    std::fprintf(stderr, "Returning from =>%s ,Line =>%d\n", __FILE__, line);
}

std::string_view titleOr(std::string_view title) {
    return title.empty() ? kDefaultTitle : title;
}

} // namespace

int compressWithLevel(std::uint8_t* dest, std::size_t& destLength, const std::uint8_t* source,
                      std::size_t sourceLength, int level) {
    // zlib counts these buffers in uInt, so a larger length would be truncated by the casts below
    // and only part of the data compressed.
    if (sourceLength > std::numeric_limits<uInt>::max() ||
        destLength > std::numeric_limits<uInt>::max())
        return Z_BUF_ERROR;
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceLength);
    stream.next_out = dest;
    stream.avail_out = static_cast<uInt>(destLength);

    int status = deflateInit(&stream, level);
    if (status != Z_OK) {
        trace(__LINE__);
        return status;
    }
    // All input is present, so one call with Z_FINISH must reach Z_STREAM_END. Z_OK here means the
    // output space ran out first, hence the mapping to Z_BUF_ERROR below.
    status = deflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END) {
        deflateEnd(&stream);
        trace(__LINE__);
        return status == Z_OK ? Z_BUF_ERROR : status;
    }
    destLength = stream.total_out;
    return deflateEnd(&stream);
}

std::size_t compressBuffer(platform::Prompt& prompt, std::size_t sourceLength,
                           const std::uint8_t* source, std::uint8_t* dest, int level,
                           std::string_view title) {
    // Starts as the capacity dest must have, e.g. 1000 + 10 + 12 = 1022 for 1000 source bytes, and
    // is replaced by the real length on success.
    std::size_t length = compressBound(sourceLength);
    const int status = compressWithLevel(dest, length, source, sourceLength, level);
    if (status != Z_OK || length == 0) {
        prompt.show("Compression failed.", platform::Icon::Error, titleOr(title));
        return 0;
    }
    return length;
}

int decompressBuffer(platform::Prompt& prompt, std::size_t compressedLength,
                     const std::uint8_t* compressed, std::size_t expectedLength, std::uint8_t* dest,
                     std::string_view title) {
    // Remains an error when a length does not fit uLong and zlib is not called.
    int status = Z_BUF_ERROR;
    if (compressedLength <= std::numeric_limits<uLong>::max() &&
        expectedLength <= std::numeric_limits<uLong>::max()) {
        uLongf length = static_cast<uLongf>(expectedLength);
        status = uncompress(dest, &length, compressed, static_cast<uLong>(compressedLength));
        // A stream that ends short of the size the file promised leaves the rest of the
        // destination undefined; that is as broken as one that does not fit.
        if (status == Z_OK && length != expectedLength)
            status = Z_DATA_ERROR;
    }
    if (status != Z_OK) {
        prompt.show("Decompression failed.", platform::Icon::Error, titleOr(title));
        return status == 0 ? -1 : status;
    }
    return 0;
}

} // namespace vexo::database
