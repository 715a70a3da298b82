#pragma once
// A fresh database, a recording prompt, the run's temporary directory and a folder for the files
// a test builds. After every test the temporary directory must be empty again: reading leaves
// no working file behind, whether it succeeded or not.

#include "database/bin_reader.h"
#include "database/database.h"
#include "platform/temp_dir.h"
#include "support/bin_builder.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vexo::testsupport {

class ReaderFixture : public ::testing::Test {
  protected:
    ReaderFixture()
        : files(*platform::TempDir::create()), temp(*platform::TempDir::create()),
          db(std::make_unique<database::Database>(32, 16)) {}

    void TearDown() override {
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()))
            << "working files were left in the temporary directory";
    }

    std::filesystem::path write(const Bytes& bytes, const std::string& name = "test.bin") {
        const auto path = files.file(name);
        writeFile(path, bytes);
        return path;
    }

    int open(const Bytes& bytes, const std::string& name = "test.bin") {
        return database::openBinFile(*db, prompt, temp, write(bytes, name));
    }

    // Replaces the database with one of other limits.
    void limits(std::uint8_t maxSdbs, std::uint8_t maxUbis) {
        db = std::make_unique<database::Database>(maxSdbs, maxUbis);
    }

    database::StaticDatabase& sdbAt(std::uint32_t position) {
        return db->sdbSlots[database::sdbRootAt(*db, position)->tag().sdbSlot];
    }

    platform::TempDir files;
    platform::TempDir temp;
    std::unique_ptr<database::Database> db;
    RecordingPrompt prompt;
};

// A container with the given SDB images and, when given, a UBI block.
inline Container containerOf(std::vector<Entry> sdbs, std::optional<UbiBlock> ubis = {}) {
    Container c;
    c.sdbs = std::move(sdbs);
    c.ubis = std::move(ubis);
    return c;
}

inline UbiBlock ubiBlock(std::size_t count, std::uint32_t recordSize = 28) {
    UbiBlock block;
    block.recordSize = recordSize;
    for (std::size_t i = 0; i < count; ++i) {
        Ubi u;
        u.settings = 0x12345u + static_cast<std::uint32_t>(i);
        u.parentalCode = 1000 + static_cast<std::uint32_t>(i);
        block.ubis.emplace_back("Box" + std::to_string(i + 1), u);
    }
    return block;
}

} // namespace vexo::testsupport
