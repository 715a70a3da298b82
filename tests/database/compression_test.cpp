// The zlib wrapper: its output is plain zlib both ways, it stays inside its buffers, and every
// failure is told to the user once.

#include "database/compression.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vexo::database {
namespace {

using platform::Icon;
using testsupport::RecordingPrompt;

using Bytes = std::vector<std::uint8_t>;

// Fill value for the spare bytes behind a buffer. A stray write shows up as long as it stores
// something other than 0xA7, and zeros do.
constexpr std::uint8_t kGuard = 0xA7;
// Overruns are seen only within these 64 bytes; a write further out would leave the vector
// altogether.
constexpr std::size_t kGuardSize = 64;

// The fixed seed makes each run see the same bytes. Random bytes hardly compress, so these inputs
// push the output close to its capacity. The distribution draws int because the standard does not
// allow it to be used with an 8-bit type.
Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(byte(gen));
    return out;
}

// Something like a database image: records that repeat with small differences.
Bytes recordLikeBytes(std::size_t n) {
    // Each record takes 28 bytes: 20 of text, then 8 that repeat the low byte of the record
    // number. For i = 50 the offset is 22, past the text, so the byte is 50 / 28 = 1. The number
    // wraps after 256 records, or 7168 bytes.
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>((i % 28) < 20 ? "Satellite channel   "[i % 28 % 20]
                                                         : (i / 28) & 0xFF);
    return out;
}

// The capacity the program promises: floor(n * 1.01 + 12).
std::size_t promisedCapacity(std::size_t n) {
    // Whole-number arithmetic gives the same floor without rounding trouble, since only the
    // hundredth has a fraction to drop: 99 gives 99 + 0 + 12 = 111, and 1000 gives 1000 + 10 + 12
    // = 1022.
    return n + n / 100 + 12;
}

// Reference stream made without the wrapper. The leading :: matters, because an unqualified
// compressBound would find the wrapper's function of that name. The length goes in as the capacity
// and comes back as the bytes used. EXPECT is used since ASSERT needs a function that returns
// void.
Bytes zlibCompress(const Bytes& data, int level = 6) {
    uLongf length = ::compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    EXPECT_EQ(::compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level),
              Z_OK);
    out.resize(length);
    return out;
}

// The buffer has one byte more than expected, so a stream that holds one byte too many comes back
// longer and fails the caller's comparison. It also keeps the destination pointer valid when
// nothing is expected.
Bytes zlibUncompress(const Bytes& stream, std::size_t expected) {
    Bytes out(expected + 1);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(::uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())),
              Z_OK);
    out.resize(length);
    return out;
}

// Compresses with the wrapper into a buffer of exactly the promised capacity, followed by guard
// bytes that must stay untouched.
Bytes wrapperCompress(RecordingPrompt& prompt, const Bytes& data) {
    const std::size_t capacity = promisedCapacity(data.size());
    // This is the wrapper's own compressBound, checked against the formula for each input before
    // the buffer is sized from it.
    EXPECT_EQ(compressBound(data.size()), capacity);
    Bytes out(capacity + kGuardSize, kGuard);
    const std::size_t length =
        compressBuffer(prompt, data.size(), data.data(), out.data(), 6, "Save");
    // A length of 0 is how compressBuffer reports failure; even empty input gives a stream with
    // some bytes in it.
    EXPECT_GT(length, 0u);
    EXPECT_LE(length, capacity);
    for (std::size_t i = capacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], kGuard) << "wrote past the capacity at " << i;
    out.resize(length);
    return out;
}

// The ASSERT protects messages[0] from an empty list, but it leaves only this helper; the calling
// test goes on.
void expectOneMessage(const RecordingPrompt& prompt, const std::string& text,
                      const std::string& caption) {
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, text);
    EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
    EXPECT_EQ(prompt.messages[0].caption, caption);
}

struct Input {
    const char* what;
    Bytes data;
};

// Sizes and contents that strain different limits. 99 is the largest size whose hundredth is still
// 0: stored uncompressed it needs 99 + 5 bytes of block overhead + 6 of header and trailer = 110,
// one below the capacity of 111.
std::vector<Input> inputs() {
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"a few bytes", {1, 2, 3, 4, 5, 6, 7}},
        {"records, 4 KiB", recordLikeBytes(4096)},
        {"records, 128 KiB", recordLikeBytes(131072)},
        {"all zeros", Bytes(50000, 0)},
        {"random, 99 bytes", randomBytes(99, 1)},
        {"random, 1000 bytes", randomBytes(1000, 2)},
        {"random, 100000 bytes", randomBytes(100000, 3)},
    };
}

TEST(CompressionTest, RoundTripsThroughTheWrapper) {
    for (const auto& in : inputs()) {
        SCOPED_TRACE(in.what);
        RecordingPrompt prompt;
        const Bytes stream = wrapperCompress(prompt, in.data);

        // The wrapper is told the exact data size, not the size of this buffer, so the extra 64
        // bytes must come back unchanged.
        Bytes back(in.data.size() + kGuardSize, kGuard);
        EXPECT_EQ(decompressBuffer(prompt, stream.size(), stream.data(), in.data.size(),
                                   back.data(), "Open"),
                  0);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(in.data.size())),
                  in.data);
        for (std::size_t i = in.data.size(); i < back.size(); ++i)
            EXPECT_EQ(back[i], kGuard) << i;
        // The same prompt served both calls, so this covers compression as well as decompression.
        EXPECT_TRUE(prompt.messages.empty());
    }
}

TEST(CompressionTest, OutputIsPlainZlib) {
    for (const auto& in : inputs()) {
        SCOPED_TRACE(in.what);
        RecordingPrompt prompt;
        const Bytes stream = wrapperCompress(prompt, in.data);
        // Two header bytes and four of Adler-32 are the least a zlib stream can have. Stopping
        // here also keeps the reads of stream[0] and stream[1] in range.
        ASSERT_GE(stream.size(), 2u + 4u);
        // zlib header: deflate method, header check a multiple of 31.
        EXPECT_EQ(stream[0] & 0x0F, 8);
        // The two bytes are read as one big-endian number. A header of 0x78 0x9C, for example, is
        // 30876 = 31 * 996.
        EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
        EXPECT_EQ(zlibUncompress(stream, in.data.size()), in.data);
        // Level 6 in one pass is exactly what zlib itself makes at level 6.
        EXPECT_EQ(stream, zlibCompress(in.data, 6));
    }
}

TEST(CompressionTest, ZeroBytesGiveAValidStreamOfAFewBytes) {
    RecordingPrompt prompt;
    const Bytes stream = wrapperCompress(prompt, {});
    EXPECT_GE(stream.size(), 8u); // header, an empty final block, Adler-32
    // Twelve is the promised capacity for no input: 0 + 0 + 12.
    EXPECT_LE(stream.size(), 12u);
    EXPECT_TRUE(zlibUncompress(stream, 0).empty());
    EXPECT_TRUE(prompt.messages.empty());
}

// The reading side is tested on its own here, with streams the wrapper did not make. Level 0
// stores the data uncompressed, so that kind of block is read too.
TEST(CompressionTest, ReadsStreamsMadeByZlib) {
    for (int level : {0, 1, 6, 9}) {
        for (const auto& in : inputs()) {
            SCOPED_TRACE(::testing::Message() << in.what << " at level " << level);
            RecordingPrompt prompt;
            const Bytes stream = zlibCompress(in.data, level);
            Bytes back(in.data.size());
            EXPECT_EQ(decompressBuffer(prompt, stream.size(), stream.data(), back.size(),
                                       back.data(), "Open"),
                      0);
            EXPECT_EQ(back, in.data);
            EXPECT_TRUE(prompt.messages.empty());
        }
    }
}

// Level 6 is covered by the tests above. Level 0 is the tight case for the capacity, as its stream
// is longer than the 20000 bytes of input and must fit into 20000 + 200 + 12 = 20212.
TEST(CompressionTest, OtherLevelsAlsoRoundTrip) {
    const Bytes data = recordLikeBytes(20000);
    for (int level : {0, 1, 9}) {
        SCOPED_TRACE(level);
        RecordingPrompt prompt;
        Bytes out(compressBound(data.size()));
        const std::size_t length =
            compressBuffer(prompt, data.size(), data.data(), out.data(), level, "");
        ASSERT_GT(length, 0u);
        out.resize(length);
        EXPECT_EQ(zlibUncompress(out, data.size()), data);
        EXPECT_TRUE(prompt.messages.empty());
    }
}

TEST(CompressionTest, CompressionFailureIsTold) {
    struct Case {
        const char* title;
        const char* caption;
    };
    // The title becomes the caption of the message; an empty one is replaced by "Compression".
    const Case cases[] = {{"Save As", "Save As"}, {"", "Compression"}};
    const Bytes data = recordLikeBytes(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        RecordingPrompt prompt;
        Bytes out(compressBound(data.size()));
        // zlib has no level 42.
        EXPECT_EQ(compressBuffer(prompt, data.size(), data.data(), out.data(), 42, c.title), 0u);
        expectOneMessage(prompt, "Compression failed.", c.caption);
    }
}

TEST(CompressWithLevelTest, ReportsTheLengthOnSuccess) {
    const Bytes data = recordLikeBytes(5000);
    Bytes out(compressBound(data.size()));
    // In and out parameter: the capacity before the call, the stream length after it. The check
    // below that it is less than out.size() fails if the call leaves it unchanged.
    std::size_t length = out.size();
    EXPECT_EQ(compressWithLevel(out.data(), length, data.data(), data.size(), 6), Z_OK);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, out.size());
    out.resize(length);
    EXPECT_EQ(zlibUncompress(out, data.size()), data);
}

TEST(CompressWithLevelTest, TooSmallACapacityIsABufferError) {
    // Random data is needed here: its stream is longer than the input, so even a capacity of
    // data.size() is too small. Record-like data would fit into some of these capacities.
    const Bytes data = randomBytes(2000, 7);
    for (std::size_t capacity :
         {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{1000}, data.size()}) {
        SCOPED_TRACE(capacity);
        Bytes out(capacity + kGuardSize, kGuard);
        std::size_t length = capacity;
        EXPECT_EQ(compressWithLevel(out.data(), length, data.data(), data.size(), 6),
                  -5); // Z_BUF_ERROR
        for (std::size_t i = capacity; i < out.size(); ++i)
            EXPECT_EQ(out[i], kGuard) << i;
    }
}

// Level 10 is the first above zlib's range. This function takes no prompt and hands back the zlib
// code, while compressBuffer turns a failure into a message and 0.
TEST(CompressWithLevelTest, BadLevelIsAZlibError) {
    const Bytes data = recordLikeBytes(100);
    Bytes out(compressBound(data.size()));
    std::size_t length = out.size();
    EXPECT_EQ(compressWithLevel(out.data(), length, data.data(), data.size(), 10), Z_STREAM_ERROR);
}

class DecompressFailureTest : public ::testing::Test {
  protected:
    // Decompresses into a buffer of exactly `expected` bytes with guard bytes behind it and
    // checks that the failure is told once and the guard is intact.
    void expectFailure(const Bytes& input, std::size_t expected, const char* title = "Open",
                       const char* caption = "Open") {
        RecordingPrompt prompt;
        Bytes dest(expected + kGuardSize, kGuard);
        EXPECT_NE(
            decompressBuffer(prompt, input.size(), input.data(), expected, dest.data(), title), 0);
        expectOneMessage(prompt, "Decompression failed.", caption);
        // ASSERT stops at the first damaged byte, so one overrun does not produce up to 64
        // reports.
        for (std::size_t i = expected; i < dest.size(); ++i)
            ASSERT_EQ(dest[i], kGuard) << "wrote past the destination at " << i;
    }

    // Must stay declared before stream, which is built from it; members are initialised in order
    // of declaration.
    const Bytes data = recordLikeBytes(3000);
    const Bytes stream = zlibCompress(data);
};

TEST_F(DecompressFailureTest, TruncatedStreams) {
    // The cuts leave nothing, half a header, the header alone, part of the data, all data without
    // its checksum, and a checksum one byte short. In the last two all 3000 bytes can be decoded,
    // yet the call must still fail.
    for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{2}, stream.size() / 2,
                             stream.size() - 4, stream.size() - 1}) {
        SCOPED_TRACE(::testing::Message() << keep << " of " << stream.size() << " bytes");
        expectFailure(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep)),
                      data.size());
    }
}

TEST_F(DecompressFailureTest, CorruptedStreams) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t flip;
    };
    // Each flip is XORed into one byte. With a first byte of 0x78, 0x0F turns it into 0x77, which
    // names method 7 instead of deflate. The trailer case leaves the data itself intact, so only
    // the checksum can give it away.
    const Case cases[] = {
        {"header method", 0, 0x0F},
        {"header check", 1, 0x01},
        {"deflate data", stream.size() / 2, 0x55},
        {"Adler-32 trailer", stream.size() - 1, 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the damage from adding up.
        Bytes broken = stream;
        broken[c.offset] ^= c.flip;
        expectFailure(broken, data.size());
    }
    expectFailure(randomBytes(200, 9), data.size());
}

// With 0 expected, the guard begins at the first byte of the destination, so not a single decoded
// byte may be written.
TEST_F(DecompressFailureTest, StreamLongerThanExpected) {
    for (std::size_t expected :
         {std::size_t{0}, std::size_t{1}, data.size() / 2, data.size() - 1}) {
        SCOPED_TRACE(expected);
        expectFailure(stream, expected);
    }
}

TEST_F(DecompressFailureTest, StreamShorterThanExpected) {
    // A file that promised more than its stream holds is broken, even though zlib is happy.
    for (std::size_t expected : {data.size() + 1, data.size() * 2}) {
        SCOPED_TRACE(expected);
        expectFailure(stream, expected);
    }
    // The smallest such case: a valid stream of no bytes where one was promised.
    expectFailure(zlibCompress({}), 1);
}

TEST_F(DecompressFailureTest, EmptyTitleMeansCompression) {
    // Ten bytes cut the stream off early, which is just a simple way to get a failure; the caption
    // is what counts here.
    expectFailure(Bytes(stream.begin(), stream.begin() + 10), data.size(), "", "Compression");
}

} // namespace
} // namespace vexo::database
