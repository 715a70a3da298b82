// RC4 must produce the published key streams exactly: the defaults file is only readable by
// other tools when every byte of the cipher agrees with theirs.

#include "database/rc4.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::database {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(
            static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string keyOf(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

struct Vector {
    const char* name;
    std::string key;
    std::vector<std::uint8_t> plaintext;
    std::size_t offset; // of the compared bytes within the output
    std::vector<std::uint8_t> ciphertext;
};

TEST(Rc4Test, MatchesPublishedVectors) {
    const std::vector<Vector> vectors = {
        {"Key/Plaintext", "Key", bytesOf("Plaintext"), 0, fromHex("BBF316E8D940AF0AD3")},
        {"Wiki/pedia", "Wiki", bytesOf("pedia"), 0, fromHex("1021BF0420")},
        {"Secret/Attack at dawn", "Secret", bytesOf("Attack at dawn"), 0,
         fromHex("45A01F645FC35B383552544B9BF5")},
        // RFC 6229: key streams (plaintext of zeros) of a 40-bit and a 128-bit key; the one at
        // offset 4096 checks the indices after they have wrapped many times.
        {"RFC 6229 40-bit, offset 0", keyOf(fromHex("0102030405")),
         std::vector<std::uint8_t>(32, 0), 0,
         fromHex("b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919")},
        {"RFC 6229 40-bit, offset 4096", keyOf(fromHex("0102030405")),
         std::vector<std::uint8_t>(4112, 0), 4096, fromHex("ff25b58995996707e51fbdf08b34d875")},
        {"RFC 6229 128-bit, offset 0", keyOf(fromHex("0102030405060708090a0b0c0d0e0f10")),
         std::vector<std::uint8_t>(16, 0), 0, fromHex("9ac7cc9a609d1ef7b2932899cde41b97")},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        std::vector<std::uint8_t> data = v.plaintext;
        rc4Crypt(data, v.key);
        const std::vector<std::uint8_t> compared(
            data.begin() + static_cast<std::ptrdiff_t>(v.offset),
            data.begin() + static_cast<std::ptrdiff_t>(v.offset + v.ciphertext.size()));
        EXPECT_EQ(compared, v.ciphertext);
    }
}

TEST(Rc4Test, DecryptingTheCiphertextGivesThePlaintextBack) {
    std::vector<std::uint8_t> data = fromHex("45A01F645FC35B383552544B9BF5");
    rc4Crypt(data, "Secret");
    EXPECT_EQ(data, bytesOf("Attack at dawn"));
}

TEST(Rc4Test, EveryCallStartsAtTheBeginningOfTheKeyStream) {
    // "Plaintext" under "Key" is BBF316E8D940AF0AD3, so the key stream starts with those bytes
    // XOR the plaintext. A second call must use the same first bytes again, not continue.
    const std::vector<std::uint8_t> cipher = fromHex("BBF316E8D940AF0AD3");
    const std::vector<std::uint8_t> plain = bytesOf("Plaintext");

    std::vector<std::uint8_t> first = bytesOf("Plain");
    std::vector<std::uint8_t> second = bytesOf("text");
    rc4Crypt(first, "Key");
    rc4Crypt(second, "Key");

    EXPECT_EQ(first, std::vector<std::uint8_t>(cipher.begin(), cipher.begin() + 5));
    const std::string_view text = "text";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto keyStream = static_cast<std::uint8_t>(cipher[i] ^ plain[i]);
        EXPECT_EQ(second[i], static_cast<std::uint8_t>(keyStream ^ text[i])) << "byte " << i;
    }
}

TEST(Rc4Test, EmptyKeyLeavesTheDataAsItIs) {
    std::vector<std::uint8_t> data = bytesOf("Plaintext");
    rc4Crypt(data, "");
    EXPECT_EQ(data, bytesOf("Plaintext"));
}

} // namespace
} // namespace vexo::database
