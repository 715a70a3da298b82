// Writes the seed corpus of the BIN reader fuzzer: the forms of the file the tests build.
//
//   vexo_fuzz_seeds DIR

#include "support/bin_builder.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace vexo::testsupport;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    int n = 0;
    // The counter goes up before it is used, so a run writes seed1 to seed6: two single images,
    // then four containers.
    auto seed = [&](const Bytes& bytes) { writeFile(dir / ("seed" + std::to_string(++n)), bytes); };

    Image small = sampleImage(2, 2, 2);
    small.groups[0].tvMembers = {0, 1, 3};
    small.groups[0].radioMembers = {2};
    seed(small.bytes());

    Image format5 = sampleImage(1, 1, 3);
    format5.formatVersion = 5;
    Bytes withUbi = format5.bytes();
    // The UBI block is appended by hand behind the finished image, so the size of 28 and the count
    // of 1 in its header must agree with the single 28-byte record that follows.
    const Bytes header = blockHeader("UserBox", 28, 1);
    const Bytes ubi = Ubi{}.bytes(28);
    withUbi.insert(withUbi.end(), header.begin(), header.end());
    withUbi.insert(withUbi.end(), ubi.begin(), ubi.end());
    seed(withUbi);

    UbiBlock ubis;
    ubis.ubis.emplace_back("UBI1", Ubi{});
    ubis.ubis.emplace_back("UBI2", Ubi{});
    // Form 0 sets no flag, form 1 flags the first SDB, form 2 compresses the UBI block and gives
    // it 24-byte records, and form 3 flags the first SDB, the UBI block and the whole container.
    for (int form = 0; form < 4; ++form) {
        Container c;
        c.sdbs = {entry("One", sampleImage(1, 2, 1), form == 1 || form == 3),
                  entry("Two", sampleImage(2, 1, 2))};
        c.ubis = ubis;
        c.ubis->compressed = form == 2 || form == 3;
        c.ubis->recordSize = form == 2 ? 24 : 28;
        c.compressedWhole = form == 3;
        seed(c.bytes());
    }
    return 0;
}
