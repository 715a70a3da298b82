/*
 * Builds a 256-byte permutation from the key, then steps through it to produce one key stream byte
 * for each data byte.
 */
#include "database/rc4.h"

#include <array>
#include <cstddef>
#include <utility>

namespace vexo::database {

void rc4Crypt(std::span<std::uint8_t> data, std::string_view key) {
    // The key index below is taken modulo the key length, which must not be zero.
    if (key.empty())
        return;

    // Key scheduling.
    std::array<std::uint8_t, 256> s{};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Sums wrap at 256, keeping j a valid index: 250 + 10 gives 4.
        j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(s[i], s[j]);
    }

    // Key stream, combined with the data.
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::uint8_t& byte : data) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        // The swap precedes the output lookup; the other order would yield a different stream.
        std::swap(s[a], s[b]);
        byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
    }
}

} // namespace vexo::database
