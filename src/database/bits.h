#pragma once
// Bit fields of the receiver's packed words. Fields are numbered from bit 0, the least
// significant bit; `width` bits starting at `first`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexo::database {

constexpr std::uint32_t bitMask(unsigned width) {
    return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
}

constexpr std::uint32_t bits(std::uint32_t word, unsigned first, unsigned width) {
    return (word >> first) & bitMask(width);
}

// Values wider than the field are cut to the field, the other bits of the word stay.
constexpr void setBits(std::uint32_t& word, unsigned first, unsigned width, std::uint32_t value) {
    const std::uint32_t mask = bitMask(width) << first;
    word = (word & ~mask) | ((value << first) & mask);
}

// Little-endian loads and stores; files and images are little-endian whatever the host is.
inline std::uint16_t loadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t loadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void storeU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void storeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The words of a record and its fixed-size text fields, moved between memory and file bytes.
template <std::size_t N> void loadWords(std::array<std::uint32_t, N>& w, const std::uint8_t* p) {
    for (std::size_t i = 0; i < N; ++i)
        w[i] = loadU32(p + 4 * i);
}

template <std::size_t N> void storeWords(const std::array<std::uint32_t, N>& w, std::uint8_t* p) {
    for (std::size_t i = 0; i < N; ++i)
        storeU32(p + 4 * i, w[i]);
}

template <std::size_t N> void loadChars(std::array<char, N>& field, const std::uint8_t* p) {
    std::memcpy(field.data(), p, N);
}

template <std::size_t N> void storeChars(const std::array<char, N>& field, std::uint8_t* p) {
    std::memcpy(p, field.data(), N);
}

} // namespace vexo::database
