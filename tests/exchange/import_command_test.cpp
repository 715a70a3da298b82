// The import command without its dialogs: which files it takes, the SDB limit, and a list that
// ends up as a new SDB with nothing of the run left behind.

#include "database/bin_reader.h"
#include "exchange/import_command.h"
#include "sdx_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vexo::exchange {
namespace {

using platform::Icon;

// Source lists lie in one folder and the working files of the import in another, so the second can
// be required to be empty.
class ImportCommandTest : public ::testing::Test {
  protected:
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        const auto path = files.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Runs after each test of the class while the folder still exists, so a test need not check
    // this itself.
    void TearDown() override {
        EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "the run left working files";
    }
    platform::TempDir files = *platform::TempDir::create();
    platform::TempDir temp = *platform::TempDir::create();
    testsupport::RecordingPrompt prompt;
};

TEST_F(ImportCommandTest, TheFormatIsTakenFromTheExtensionAndTheMagic) {
    // An empty format means the file is refused, which must come with exactly one error message.
    struct Case {
        const char* name;
        const char* start;
        std::optional<ImportFormat> format;
    };
    // Extension and magic must belong to the same format. The extension counts with its case, the
    // magic without it, and what follows the magic is ignored.
    const Case cases[] = {
        {"list.sdx", "SATCODX103", ImportFormat::Sdx},
        {"list.sdx", "satcodx103", ImportFormat::Sdx}, // the magic in any case
        {"list.dvb", "DVSO and more", ImportFormat::Dvb},
        {"list.dvb", "dvso", ImportFormat::Dvb},
        {"list.dat", ":SAT \"Astra\"", ImportFormat::Dat},
        {"list.dat", ":sat", ImportFormat::Dat},
        {"list.SDX", "SATCODX103", std::nullopt}, // the extension with its case
        {"list.sdx", "DVSO", std::nullopt},       // another format's magic
        {"list.dat", ":SA", std::nullopt},        // too short for the magic
        {"list.txt", "SATCODX103", std::nullopt},
        {"list", "SATCODX103", std::nullopt},
        {"list.sdx", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.start);
        // The prompt lasts for the whole test; without this, the check for no messages would fail
        // after the first refused file.
        prompt.messages.clear();
        // Many cases share a file name. Opening the stream for writing empties the old file, so
        // each case sees just its own bytes.
        EXPECT_EQ(identifyImportFile(file(c.name, c.start), prompt), c.format);
        if (c.format) {
            EXPECT_TRUE(prompt.messages.empty());
        } else {
            ASSERT_EQ(prompt.texts(), std::vector<std::string>{"Error - Invalid File"});
            EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
        }
    }
}

// A folder cannot be opened as a list either and gets the same text as a missing file, so two
// calls give two messages.
TEST_F(ImportCommandTest, AFileThatCannotBeOpenedIsSaid) {
    EXPECT_EQ(identifyImportFile(files.file("none.sdx"), prompt), std::nullopt);
    EXPECT_EQ(identifyImportFile(files.path(), prompt), std::nullopt);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Unable to open the given file.",
                                                        "Unable to open the given file."}));
}

TEST_F(ImportCommandTest, NoImportWhileTheDatabaseIsFull) {
    // Room for a single SDB, so the one registered below fills the database.
    database::Database db(1, 16);
    EXPECT_TRUE(importMayStart(db, prompt));
    database::registerSdb(db, prompt, 0, 1, "SDB1", 0);
    EXPECT_FALSE(importMayStart(db, prompt));
    // Exactly one text, so the first call, which allowed the import, said nothing.
    ASSERT_EQ(prompt.texts(), std::vector<std::string>{
                                  "SDB count exceeds the allowed numbers.Cannot add more SDB's."});
    EXPECT_EQ(prompt.messages[0].icon, Icon::Information);
}

TEST_F(ImportCommandTest, AListBecomesANewSdbOfTheDatabase) {
    test::SdxLine a;
    test::SdxLine b = a;
    // Differs from the first line in name and service ID alone and still counts as a service,
    // which makes three in total.
    b.name = "ORF2 HD ";
    b.serviceId = "04912";
    test::SdxLine c = a;
    c.satellite = "Hot Bird (13.0E)";
    c.position = "0130";
    c.frequency = "010992";
    c.name = "Rai 1   ";
    const auto source = file("list.sdx", test::sdxFile({a, b, c}));

    database::Database db(32, 16);
    // Counts how often the import asks for an empty database to be opened.
    int opened = 0;
    NoProgress progress;
    ImportOptions options;
    options.openEmptyDatabase = [&] { ++opened; };
    // Takes the whole way from the list through the intermediate files and the import BIN into the
    // database, using the temp folder that TearDown checks.
    ASSERT_EQ(runImport(db, prompt, temp, source, ImportFormat::Sdx, progress, options), 1)
        << ::testing::PrintToString(prompt.texts());
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(db.sdbCount(), 1);
    EXPECT_EQ(db.tree.root(0)->label(), "SDB1");
    const database::StaticDatabase& sdb = db.sdbSlots[0];
    ASSERT_GE(sdb.satelliteCount(), 2u);
    EXPECT_EQ(sdb.serviceCount(), 3u);
    EXPECT_EQ(sdb.services[0]->name(), "ORF1 HD");
    EXPECT_EQ(sdb.services[2]->name(), "Rai 1");

    // A second import goes after it, into the open database.
    ASSERT_EQ(runImport(db, prompt, temp, source, ImportFormat::Sdx, progress, options), 1);
    // Still one: the callback ran for the first import, and with an SDB already there it is not
    // called again. The same list may be imported twice and gets the next label.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(db.tree.root(1)->label(), "SDB2");
}

// Needs a sample that may not be there, and is skipped rather than failed in that case.
TEST_F(ImportCommandTest, TheRealSatcoDxListImportsWhole) {
    const std::filesystem::path sample =
        std::filesystem::path(VEXO_SAMPLE_LISTS_DIR) / "silva_schneider.sdx";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "sample lists not here";
    database::Database db(32, 16);
    NoProgress progress;
    // No options are passed, so the import must also work without a callback for the empty
    // database.
    ASSERT_EQ(runImport(db, prompt, temp, sample, ImportFormat::Sdx, progress), 1);
    // 141824 bytes of 128-byte lines (127 characters and a line feed).
    EXPECT_EQ(db.sdbSlots[0].serviceCount(), 141824u / 128u);
}

} // namespace
} // namespace vexo::exchange
