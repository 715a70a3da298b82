#pragma once
// zlib compression of whole buffers, with the messages the user sees when it fails. The
// compressed form is the zlib format (2-byte header, deflate data, Adler-32 trailer).

#include "platform/prompt.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexo::database {

inline constexpr int kDefaultCompressionLevel = 6;

// What compressBuffer lets zlib write for `sourceLength` bytes; destinations must be this large.
constexpr std::size_t compressBound(std::size_t sourceLength) {
    return sourceLength + sourceLength / 100 + 12; // floor(n * 1.01 + 12)
}

// zlib status: 0 on success, a zlib error code otherwise, Z_BUF_ERROR (-5) when the output did
// not fit. `destLength` holds the capacity on entry and the compressed length on success.
int compressWithLevel(std::uint8_t* dest, std::size_t& destLength, const std::uint8_t* source,
                      std::size_t sourceLength, int level);

// The compressed length, or 0 after showing "Compression failed.".
std::size_t compressBuffer(platform::Prompt& prompt, std::size_t sourceLength,
                           const std::uint8_t* source, std::uint8_t* dest, int level,
                           std::string_view title);

// 0 when the stream inflated to exactly `expectedLength` bytes; otherwise non-zero after showing
// "Decompression failed.". Never writes past the destination.
int decompressBuffer(platform::Prompt& prompt, std::size_t compressedLength,
                     const std::uint8_t* compressed, std::size_t expectedLength, std::uint8_t* dest,
                     std::string_view title);

} // namespace vexo::database
