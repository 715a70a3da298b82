// The settings kept between runs, against the in-memory settings store: the key path,
// the create semantics of every set, the recent-file list and its menu, the colours, the
// configuration paths and the port settings.

#include "app/persistence.h"

#include "platform/memory_settings_store.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vexo::app {
namespace {

namespace fs = std::filesystem;
using platform::KeyDisposition;
using platform::MemorySettingsStore;
using Names = std::vector<std::string>;

// Spelled out in full rather than built with settingsKeyPath, so a change in how paths are put
// together shows up as a failing test. Each doubled backslash is one separator character in the
// stored path.
const std::string kRecently = "VXS1\\Version1.0.0\\Recently";
const std::string kColor = "VXS1\\Version1.0.0\\Color";
const std::string kConfiguration = "VXS1\\Version1.0.0\\Configuration";
const std::string kParser = "VXS1\\Version1.0.0\\Parser";
const std::string kPort = "VXS1\\Version1.0.0\\PortSettings";

// Works on a copy of the product profile and replaces the three version numbers, so a path built
// from it differs from the normal one in the version part and nowhere else.
ProductProfile profileWithVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t build) {
    auto profile = productProfile();
    profile.versionMajor = major;
    profile.versionMinor = minor;
    profile.versionBuild = build;
    return profile;
}

// One program run over the store, with the reads of the start-up and the writes of its end.
struct ProgramRun {
    // The store is passed in and outlives the run. Whatever a later run sees of an earlier one has
    // to come through it, since every run gets its own Persistence, Configuration and colours.
    explicit ProgramRun(MemorySettingsStore& store,
                        const ProductProfile& profile = productProfile())
        : persistence(store, profile) {}

    // Besides reading, these calls create the keys "Configuration", "Recently", "Color" and
    // "PortSettings" when they are missing. Tests that save during a run depend on this, because a
    // save into a key it has just created does not store the values given to it.
    void startUp(const fs::path& searchDir) {
        foundConfig = persistence.readConfigFilePath(config, searchDir);
        persistence.loadRecentFiles();
        persistence.loadColours(colours);
        persistence.persistPortSettings(config.settings, PortSettingsMode::Load);
    }
    // Saves the two configuration paths and nothing else. Recent files, colours and port settings
    // reach the store when a test calls their own functions during the run.
    void end() { persistence.saveConfigPaths(config); }

    Persistence persistence;
    Configuration config;
    DisplayColours colours;
    bool foundConfig = false;
};

// Gives each test a new store and a new temporary directory, so no key, value or file carries over
// from one test to the next.
class PersistenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto dir = platform::TempDir::create();
        // Has to come before the dereference below. A fatal failure in SetUp also makes GoogleTest
        // skip the test body, so noEcfDir() is not reached with emptyDir unset.
        ASSERT_TRUE(dir);
        emptyDir.emplace(std::move(*dir));
    }
    // Valid only after SetUp has filled emptyDir. The directory starts without files, so a search
    // in it finds no configuration unless the test puts one there.
    const fs::path& noEcfDir() const { return emptyDir->path(); }

    MemorySettingsStore store;
    // Optional because the directory is created in SetUp, where a failure can be reported, and not
    // while the fixture is being constructed.
    std::optional<platform::TempDir> emptyDir;
};

// ---- Key paths ----------------------------------------------------------------------------

TEST(PersistKeyPath, IsTheProjectAndVersionBelowTheProgramsRoot) {
    // The path is relative: the settings root is not part of it, and the next check puts the root
    // in front to get the full location.
    EXPECT_EQ(settingsKeyPath(productProfile(), "Recently"), kRecently);
    EXPECT_EQ(std::string(platform::kSettingsRoot) + "\\" +
                  settingsKeyPath(productProfile(), "PortSettings"),
              "Software\\Norvane\\VexoEditor\\VXS1\\Version1.0.0\\PortSettings");
    // Version numbers appear in plain decimal without padding. 255 is the largest value the
    // eight-bit field can hold.
    EXPECT_EQ(settingsKeyPath(profileWithVersion(2, 10, 255), "Color"),
              "VXS1\\Version2.10.255\\Color");
}

TEST(PersistKeyPath, NamesTheFiveSubkeys) {
    MemorySettingsStore store;
    Persistence persistence(store);
    EXPECT_EQ(persistence.keyPath(kRecentlyKey), kRecently);
    EXPECT_EQ(persistence.keyPath(kColorKey), kColor);
    EXPECT_EQ(persistence.keyPath(kConfigurationKey), kConfiguration);
    EXPECT_EQ(persistence.keyPath(kParserKey), kParser);
    EXPECT_EQ(persistence.keyPath(kPortSettingsKey), kPort);
}

// ---- Whole runs ---------------------------------------------------------------------------

TEST_F(PersistenceTest, PersistFirstRunCreatesTheKeysAndWritesOnlyThePortDefaults) {
    // Three of the four start-up reads leave an empty key behind. The port settings differ:
    // loading from a key that had to be created writes the six default values.
    ProgramRun run(store);
    run.startUp(noEcfDir());
    EXPECT_FALSE(run.foundConfig);
    EXPECT_FALSE(run.persistence.recentFilesMenu().shown);
    EXPECT_EQ(run.colours, DisplayColours{});
    EXPECT_EQ(store.valueNames(kRecently), Names{});
    EXPECT_EQ(store.valueNames(kColor), Names{});
    EXPECT_EQ(store.valueNames(kConfiguration), Names{});
    EXPECT_EQ(store.valueNames(kPort),
              (Names{"BaudRate", "DataBits", "Parity", "Port", "SDBFormat", "StopBits"}));
    // The start-up reads created their keys; "Parser" is not made before the end.
    EXPECT_EQ(store.openKey(kRecently), KeyDisposition::OpenedExisting);
    EXPECT_EQ(store.openKey(kColor), KeyDisposition::OpenedExisting);
    EXPECT_EQ(store.openKey(kConfiguration), KeyDisposition::OpenedExisting);
}

// Follows the create rule over two runs. A save that finds its key writes, while a save that has
// to create its key leaves it empty, so the parser path of the first run is lost and that of the
// second is kept.
TEST_F(PersistenceTest, PersistParserIsWrittenOnlyAtTheSecondEndOfTheProgram) {
    {
        ProgramRun first(store);
        first.startUp(noEcfDir());
        first.config.configFilePath = "/opt/vexo/receiver.ecf";
        first.config.parserFilePath = "/home/user/astra.sdx";
        first.end();
    }
    // "Configuration" existed since the start-up and takes its path at the first end; "Parser"
    // had to be created and stays empty.
    EXPECT_EQ(store.readValue(kConfiguration, "FileName"), "/opt/vexo/receiver.ecf");
    EXPECT_EQ(store.valueNames(kParser), Names{});
    {
        // A new Persistence and a new Configuration, so the path found below can only have come
        // from the store.
        ProgramRun second(store);
        second.startUp(noEcfDir());
        EXPECT_TRUE(second.foundConfig);
        EXPECT_EQ(second.config.configFilePath, "/opt/vexo/receiver.ecf");
        EXPECT_EQ(second.config.parserFilePath, ""); // never read back
        second.config.parserFilePath = "/home/user/hotbird.sdx";
        second.end();
    }
    // The first end left "Parser" behind as an empty key, so this end finds it and writes.
    EXPECT_EQ(store.readValue(kParser, "FileName"), "/home/user/hotbird.sdx");
}

// The version is part of every key path, so a run with another version reads and writes a separate
// set of keys. Here 1.0.0 stores its settings, 1.0.1 starts from defaults, and 1.0.0 then finds
// its own values again.
TEST_F(PersistenceTest, PersistAVersionChangeStartsWithFreshSettings) {
    {
        ProgramRun old(store);
        old.startUp(noEcfDir());
        old.persistence.addRecentFile("/data/astra.bin");
        old.colours.tvService = 0x000000FF;
        old.persistence.saveColours(old.colours);
        old.config.settings.port.portName = "COM3";
        // Stores COM3 because startUp has already created the port key. On a missing key the same
        // call would write the defaults instead.
        old.persistence.persistPortSettings(old.config.settings, PortSettingsMode::Save);
        old.config.configFilePath = "/opt/vexo/receiver.ecf";
        old.end();
    }
    ProgramRun newer(store, profileWithVersion(1, 0, 1));
    newer.startUp(noEcfDir());
    EXPECT_FALSE(newer.foundConfig);
    EXPECT_EQ(newer.persistence.recentFiles(), RecentFileList{});
    EXPECT_FALSE(newer.persistence.recentFilesMenu().shown);
    EXPECT_EQ(newer.colours, DisplayColours{});
    // The load had to create the key for 1.0.1, which leaves the fields alone, so this is the name
    // a default Configuration starts with. The check below reads the default written to the store.
    EXPECT_EQ(newer.config.settings.port.portName, "COM1");
    EXPECT_EQ(store.readValue("VXS1\\Version1.0.1\\PortSettings", "Port"), "COM1");
    // The old version's settings are still there for the old version.
    EXPECT_EQ(store.readValue(kPort, "Port"), "COM3");
    // Runs after the newer version has written its port defaults, so it also shows that those
    // writes did not touch the keys of 1.0.0.
    ProgramRun same(store);
    same.startUp(noEcfDir());
    EXPECT_EQ(same.persistence.recentFiles()[0], "/data/astra.bin");
    EXPECT_EQ(same.colours.tvService, 0x000000FFu);
    EXPECT_EQ(same.config.settings.port.portName, "COM3");
}

// ---- Recent files -------------------------------------------------------------------------

class RecentFilesTest : public PersistenceTest {
  protected:
    void SetUp() override {
        // The base SetUp is hidden by this override and has to be called by hand, or emptyDir
        // stays unset.
        PersistenceTest::SetUp();
        persistence.loadRecentFiles(); // the start-up creates "Recently"
    }
    // Reads the four values straight from the store, in slot order, to compare them with the list
    // in memory. The marker "<missing>" keeps a value that was never written apart from one
    // written as an empty string.
    Names stored() const {
        Names values;
        for (const auto name : kRecentValueNames)
            values.push_back(store.readValue(kRecently, name).value_or("<missing>"));
        return values;
    }

    // Members of the base class are constructed first, so store already exists when this
    // initialiser uses it.
    Persistence persistence{store};
};

TEST_F(RecentFilesTest, AddPutsTheNewestFirstAndSavesAllFourEntries) {
    persistence.addRecentFile("/data/a.bin");
    persistence.addRecentFile("/data/b.bin");
    EXPECT_EQ(persistence.recentFiles(), (RecentFileList{"/data/b.bin", "/data/a.bin", "", ""}));
    // Unused slots are written as empty strings, so the store holds four values after an add and
    // not just the filled ones.
    EXPECT_EQ(stored(), (Names{"/data/b.bin", "/data/a.bin", "", ""}));
}

TEST_F(RecentFilesTest, SavingTheThirdEntryAgainMovesItToTheTop) {
    // Added in reverse, because each add goes to the front: the list ends up as a, b, c, d.
    for (const auto* path : {"/data/d.bin", "/data/c.bin", "/data/b.bin", "/data/a.bin"})
        persistence.addRecentFile(path);
    ASSERT_EQ(persistence.recentFiles()[2], "/data/c.bin");
    // c moves from index 2 to the front, a and b each move down one place to close the gap, and d,
    // which was below c, stays where it is.
    persistence.addRecentFile("/data/c.bin");
    const RecentFileList expected{"/data/c.bin", "/data/a.bin", "/data/b.bin", "/data/d.bin"};
    EXPECT_EQ(persistence.recentFiles(), expected);
    EXPECT_EQ(stored(), Names(expected.begin(), expected.end()));
}

// The path is already at index 0, so the move to the front has nothing to shift and no second copy
// appears.
TEST_F(RecentFilesTest, AddingTheTopEntryAgainChangesNothing) {
    persistence.addRecentFile("/data/a.bin");
    persistence.addRecentFile("/data/b.bin");
    persistence.addRecentFile("/data/b.bin");
    EXPECT_EQ(persistence.recentFiles(), (RecentFileList{"/data/b.bin", "/data/a.bin", "", ""}));
}

// The list has four slots. The fifth add moves 2, 3 and 4 down by one, and 1, which was in the
// last slot, drops out.
TEST_F(RecentFilesTest, AFifthFilePushesTheOldestOut) {
    for (const auto* path :
         {"/data/1.bin", "/data/2.bin", "/data/3.bin", "/data/4.bin", "/data/5.bin"})
        persistence.addRecentFile(path);
    EXPECT_EQ(persistence.recentFiles(),
              (RecentFileList{"/data/5.bin", "/data/4.bin", "/data/3.bin", "/data/2.bin"}));
}

TEST_F(RecentFilesTest, PathsCompareExactlyWithCase) {
    persistence.addRecentFile("/data/Astra.bin");
    persistence.addRecentFile("/data/astra.bin");
    EXPECT_EQ(persistence.recentFiles(),
              (RecentFileList{"/data/astra.bin", "/data/Astra.bin", "", ""}));
    // Differs from both entries in case alone, so it matches neither and the list keeps its two
    // paths.
    persistence.removeRecentFile("/data/ASTRA.bin");
    EXPECT_EQ(persistence.recentFiles()[1], "/data/Astra.bin");
}

TEST_F(RecentFilesTest, TheMenuShowsEveryEntryWithItsCommandAndNumber) {
    persistence.addRecentFile("/data/a.bin");
    persistence.addRecentFile("/data/b.bin");
    // Slot i, counted from 0, has the command 40041 + i and a label with the number i + 1. The
    // ampersand makes that digit the access key in a Windows menu.
    const RecentFilesMenu expected{true, {{40041, "&1 /data/b.bin"}, {40042, "&2 /data/a.bin"}}};
    EXPECT_EQ(persistence.recentFilesMenu(), expected);
    EXPECT_EQ(persistence.recentFileForCommand(40042), "/data/a.bin");
    // 40043 belongs to the third slot, which is empty, so it gives no path. The two checks below
    // use 40040 and 40045, the numbers just outside the range 40041 to 40044.
    EXPECT_EQ(persistence.recentFileForCommand(40043), std::nullopt);
    EXPECT_EQ(persistence.recentFileForCommand(40040), std::nullopt);
    EXPECT_EQ(persistence.recentFileForCommand(40045), std::nullopt);
}

// Command and label number follow the slot and not the position in the visible menu. With slots 1
// and 3 empty, the first visible item is still 40042 with "&2", so recentFileForCommand can go
// from a command directly to its slot.
TEST_F(RecentFilesTest, EmptyEntriesLoseTheirItemsAndTheOthersKeepTheirCommands) {
    store.writeValue(kRecently, "1", "");
    store.writeValue(kRecently, "2", "/data/b.bin");
    store.writeValue(kRecently, "3", "");
    store.writeValue(kRecently, "4", "/data/d.bin");
    const RecentFilesMenu expected{true, {{40042, "&2 /data/b.bin"}, {40044, "&4 /data/d.bin"}}};
    EXPECT_EQ(persistence.loadRecentFiles(), expected);
}

// A stored path counts towards the popup from five characters up. The longest ones here have four,
// so none counts and the menu stays hidden and without items.
TEST_F(RecentFilesTest, ShortStoredPathsDoNotCountAndNoPopupIsShown) {
    store.writeValue(kRecently, "1", "a.bn");
    store.writeValue(kRecently, "2", "x");
    store.writeValue(kRecently, "3", "");
    store.writeValue(kRecently, "4", "1234");
    const auto& menu = persistence.loadRecentFiles();
    EXPECT_FALSE(menu.shown);
    EXPECT_TRUE(menu.items.empty());
    // The entries are read all the same.
    EXPECT_EQ(persistence.recentFiles(), (RecentFileList{"a.bn", "x", "", "1234"}));
}

// The length rule decides about the popup as a whole and not about single items. Once "b.bin"
// counts, "a.bn" gets its item as well, although its four characters would not have been enough
// alone.
TEST_F(RecentFilesTest, OneCountingPathShowsTheShortOnesToo) {
    store.writeValue(kRecently, "1", "a.bn");
    store.writeValue(kRecently, "2", "b.bin"); // 5 characters count
    const RecentFilesMenu expected{true, {{40041, "&1 a.bn"}, {40042, "&2 b.bin"}}};
    EXPECT_EQ(persistence.loadRecentFiles(), expected);
}

// Built without the fixture, whose SetUp would already have created "Recently". That makes the
// first add a save that writes nothing, which leaves an entry in memory with no value in the
// store.
TEST(PersistRecentFiles, LoadKeepsTheEntriesWhoseValuesAreMissing) {
    MemorySettingsStore store;
    Persistence persistence(store);
    // The first save had to create "Recently", so the entry is only in memory.
    persistence.addRecentFile("/data/a.bin");
    ASSERT_EQ(store.valueNames(kRecently), Names{});
    store.writeValue(kRecently, "2", "/data/q.bin");
    const RecentFilesMenu expected{true, {{40041, "&1 /data/a.bin"}, {40042, "&2 /data/q.bin"}}};
    // Value "1" is missing, so the entry in memory survives the load. Value "2" is read and is
    // long enough to show the popup, and the menu then lists both.
    EXPECT_EQ(persistence.loadRecentFiles(), expected);
    EXPECT_EQ(persistence.recentFiles(), (RecentFileList{"/data/a.bin", "/data/q.bin", "", ""}));
}

// The path in memory is long enough, but its value is missing from the store, so it does not
// count. The one value that is read, "q.b", has three characters, and the popup stays hidden.
TEST(PersistRecentFiles, OnlyValuesReadCountTowardsThePopup) {
    MemorySettingsStore store;
    Persistence persistence(store);
    persistence.addRecentFile("/data/a.bin"); // kept in memory only, as above
    store.writeValue(kRecently, "2", "q.b");
    const auto& menu = persistence.loadRecentFiles();
    EXPECT_FALSE(menu.shown);
    EXPECT_EQ(persistence.recentFiles()[0], "/data/a.bin");
}

TEST_F(RecentFilesTest, AFileThatFailsToOpenFromTheListDisappearsFromIt) {
    for (const auto* path : {"/data/d.bin", "/data/c.bin", "/data/b.bin", "/data/a.bin"})
        persistence.addRecentFile(path);
    // Removing index 1 moves c and d up one place and leaves the last slot empty. The new list is
    // saved at once, so the store matches without a separate call.
    persistence.removeRecentFile("/data/b.bin");
    const RecentFileList expected{"/data/a.bin", "/data/c.bin", "/data/d.bin", ""};
    EXPECT_EQ(persistence.recentFiles(), expected);
    EXPECT_EQ(stored(), Names(expected.begin(), expected.end()));
    EXPECT_EQ(persistence.recentFilesMenu().items.size(), 3u);
}

TEST_F(RecentFilesTest, AFileNotInTheListLeavesTheListAndTheStoreAlone) {
    persistence.addRecentFile("/data/a.bin");
    // Something else wrote meanwhile: a remove that changes nothing does not save.
    store.writeValue(kRecently, "4", "/data/elsewhere.bin");
    persistence.removeRecentFile("/data/never-listed.bin");
    EXPECT_EQ(persistence.recentFiles(), (RecentFileList{"/data/a.bin", "", "", ""}));
    EXPECT_EQ(store.readValue(kRecently, "4"), "/data/elsewhere.bin");
}

// Both add and remove bring the menu up to date, so no load is needed between the checks. The
// removed path is overwritten with an empty string and its value stays in the store.
TEST_F(RecentFilesTest, TheLastEntryGoesLeavingAnEmptyPopupHidden) {
    persistence.addRecentFile("/data/a.bin");
    ASSERT_TRUE(persistence.recentFilesMenu().shown);
    persistence.removeRecentFile("/data/a.bin");
    EXPECT_FALSE(persistence.recentFilesMenu().shown);
    EXPECT_EQ(stored(), (Names{"", "", "", ""}));
}

TEST(PersistRecentFiles, SaveIntoAKeyItHadToCreateWritesNothingUntilTheNextCall) {
    MemorySettingsStore store;
    Persistence persistence(store);
    // No start-up read made "Recently": the first save creates it and writes nothing.
    persistence.addRecentFile("/data/a.bin");
    EXPECT_EQ(store.valueNames(kRecently), Names{});
    EXPECT_EQ(persistence.recentFiles()[0], "/data/a.bin");
    EXPECT_FALSE(persistence.recentFilesMenu().shown); // nothing was read
    // "Recently" exists by now, so the same list is written this time, including the empty slots.
    persistence.saveRecentFiles();
    EXPECT_EQ(store.readValue(kRecently, "1"), "/data/a.bin");
    EXPECT_EQ(store.readValue(kRecently, "4"), "");
}

// ---- Colours ------------------------------------------------------------------------------

TEST(PersistColours, TheBuiltInValues) {
    // The lowest byte is red, the next green and the third blue, so 0x00FF0000 is pure blue. Black
    // is held as 0x00010101, because a stored zero is ignored on loading.
    const DisplayColours colours;
    EXPECT_EQ(colours.actSatellite, 0x00010101u);
    EXPECT_EQ(colours.inactSatellite, 0x00009100u);
    EXPECT_EQ(colours.actCarrier, 0x00010101u);
    EXPECT_EQ(colours.inactCarrier, 0x00FF0000u);
    EXPECT_EQ(colours.tvService, 0x008000FFu);
    EXPECT_EQ(colours.radioService, 0x00FF0080u);
    EXPECT_EQ(colours.fglActive, 0x00010101u);
    EXPECT_EQ(colours.fglInactive, 0x00969696u);
}

// Each value is judged separately: one that is zero, malformed, too large or missing leaves its
// own field at the default and does not stop the others from being read. 99999999999 is above
// 4294967295, the largest 32-bit number.
TEST(PersistColours, LoadTakesNumbersOtherThanZeroAndLeavesTheRest) {
    MemorySettingsStore store;
    store.writeValue(kColor, "ActSatellite", "0");        // black would be 0x010101
    store.writeValue(kColor, "InactSatellite", "65280");  // pure green
    store.writeValue(kColor, "ActCarrier", "blue");       // not a number
    store.writeValue(kColor, "InactCarrier", "");         // empty
    store.writeValue(kColor, "TVService", "255");         // pure red
    store.writeValue(kColor, "RadioService", "-5");       // not a number for a colour
    store.writeValue(kColor, "FGLActive", "99999999999"); // beyond 32 bits
    // "FGLInactive" missing
    Persistence persistence(store);
    DisplayColours colours;
    persistence.loadColours(colours);
    DisplayColours expected;
    expected.inactSatellite = 0x0000FF00;
    expected.tvService = 0x000000FF;
    EXPECT_EQ(colours, expected);
}

TEST(PersistColours, SaveWritesTheEightColoursInDecimalAndLoadReadsThemBack) {
    MemorySettingsStore store;
    Persistence persistence(store);
    DisplayColours start;
    // Needed before the save below, which would otherwise have to create the key and would write
    // no colours.
    persistence.loadColours(start); // the start-up creates "Color"
    DisplayColours chosen;
    chosen.actSatellite = 0x00123456;
    chosen.fglInactive = 0x00FFFFFF;
    persistence.saveColours(chosen);
    EXPECT_EQ(store.valueNames(kColor),
              (Names{"ActCarrier", "ActSatellite", "FGLActive", "FGLInactive", "InactCarrier",
                     "InactSatellite", "RadioService", "TVService"}));
    // The stored text is decimal without a prefix: 0x123456 is 1193046, and the untouched default
    // 0x010101 is 65793.
    EXPECT_EQ(store.readValue(kColor, "ActSatellite"), "1193046");
    EXPECT_EQ(store.readValue(kColor, "ActCarrier"), "65793");
    EXPECT_EQ(store.readValue(kColor, "InactCarrier"), "16711680");
    EXPECT_EQ(store.readValue(kColor, "FGLInactive"), "16777215");
    DisplayColours loaded;
    // Goes through a second Persistence over the same store, so the colours compared have really
    // been read back and are not left over from the save.
    Persistence(store).loadColours(loaded);
    EXPECT_EQ(loaded, chosen);
}

TEST(PersistColours, SaveIntoAKeyItHadToCreateWritesNothingUntilTheNextCall) {
    MemorySettingsStore store;
    Persistence persistence(store);
    DisplayColours chosen;
    chosen.tvService = 0x00000080;
    persistence.saveColours(chosen);
    EXPECT_EQ(store.valueNames(kColor), Names{});
    EXPECT_EQ(store.openKey(kColor), KeyDisposition::OpenedExisting);
    // Same call, same colours: the only difference is that the key now exists, so 0x80 is stored
    // as "128".
    persistence.saveColours(chosen);
    EXPECT_EQ(store.readValue(kColor, "TVService"), "128");
}

// ---- Configuration paths ------------------------------------------------------------------

class PersistConfigPaths : public PersistenceTest {
  protected:
    // The temporary stream is destroyed at the end of the statement, which closes the file, so it
    // is on disk before the search runs.
    void touch(const fs::path& path) { std::ofstream(path) << "KC"; }
    Persistence persistence{store};
    Configuration config;
};

// The test never creates the stored file, and its path is returned all the same: a value that is
// not empty is enough. Whether the file can be used is for the caller to find out, who then asks
// for the next path.
TEST_F(PersistConfigPaths, TheStoredPathComesFirst) {
    store.writeValue(kConfiguration, "FileName", "/opt/vexo/stored.ecf");
    touch(emptyDir->file("other.ecf"));
    EXPECT_TRUE(persistence.readConfigFilePath(config, emptyDir->path()));
    EXPECT_EQ(config.configFilePath, "/opt/vexo/stored.ecf");
    // When it is not usable, the start-up steps through the directory from its first match.
    EXPECT_TRUE(persistence.nextConfigFilePath(config));
    EXPECT_EQ(config.configFilePath, (emptyDir->path() / "other.ecf").string());
    // When the matches run out, the result is false and the configuration keeps the last path it
    // was given.
    EXPECT_FALSE(persistence.nextConfigFilePath(config));
    EXPECT_EQ(config.configFilePath, (emptyDir->path() / "other.ecf").string());
}

// The extension is compared without regard to case and must be the last one, so "a.ECF" matches
// and "c.ecf.bak" does not. Directories are skipped. The matches come in name order here, although
// b was created before a.
TEST_F(PersistConfigPaths, WithoutAStoredPathTheEcfFilesOfTheDirectoryAreTriedInTurn) {
    const auto& dir = emptyDir->path();
    touch(dir / "b.ecf");
    touch(dir / "a.ECF");
    touch(dir / "c.ecf.bak");
    touch(dir / "notes.txt");
    fs::create_directory(dir / "folder.ecf");
    EXPECT_TRUE(persistence.readConfigFilePath(config, dir));
    EXPECT_EQ(config.configFilePath, (dir / "a.ECF").string());
    // The search result above already used the first match, so this call goes on with the second.
    // In the stored-path test the first match is still unused at this point.
    EXPECT_TRUE(persistence.nextConfigFilePath(config));
    EXPECT_EQ(config.configFilePath, (dir / "b.ecf").string());
    EXPECT_FALSE(persistence.nextConfigFilePath(config));
}

TEST_F(PersistConfigPaths, AnEmptyStoredPathCountsAsNone) {
    store.writeValue(kConfiguration, "FileName", "");
    touch(emptyDir->file("only.ecf"));
    EXPECT_TRUE(persistence.readConfigFilePath(config, emptyDir->path()));
    EXPECT_EQ(config.configFilePath, (emptyDir->path() / "only.ecf").string());
}

// A failed search leaves the path in the configuration untouched, and a directory that does not
// exist counts as one without matches.
TEST_F(PersistConfigPaths, NothingFoundIsResultZero) {
    config.configFilePath = "before";
    EXPECT_FALSE(persistence.readConfigFilePath(config, noEcfDir()));
    EXPECT_EQ(config.configFilePath, "before");
    EXPECT_FALSE(persistence.nextConfigFilePath(config));
    EXPECT_FALSE(persistence.readConfigFilePath(config, noEcfDir() / "missing"));
    // The read created "Configuration", empty.
    EXPECT_EQ(store.openKey(kConfiguration), KeyDisposition::OpenedExisting);
    EXPECT_EQ(store.valueNames(kConfiguration), Names{});
}

TEST_F(PersistConfigPaths, TheSystemTemporaryPathByDefault) {
    // With a stored path the result does not depend on what the system's temporary directory
    // happens to contain.
    store.writeValue(kConfiguration, "FileName", "/opt/vexo/stored.ecf");
    EXPECT_TRUE(persistence.readConfigFilePath(config));
    EXPECT_EQ(config.configFilePath, "/opt/vexo/stored.ecf");
}

// Both keys are made to exist first. Otherwise an unwritten value could just as well come from the
// create rule as from the empty path.
TEST_F(PersistConfigPaths, SaveWritesOnlyPathsThatAreNotEmpty) {
    persistence.readConfigFilePath(config, noEcfDir()); // creates "Configuration"
    store.openKey(kParser);                             // as a first end would have
    store.writeValue(kConfiguration, "FileName", "/opt/vexo/old.ecf");
    config.configFilePath.clear();
    config.parserFilePath.clear();
    persistence.saveConfigPaths(config);
    EXPECT_EQ(store.readValue(kConfiguration, "FileName"), "/opt/vexo/old.ecf");
    EXPECT_EQ(store.valueNames(kParser), Names{});
    config.configFilePath = "/opt/vexo/new.ecf";
    config.parserFilePath = "/home/user/astra.sdx";
    persistence.saveConfigPaths(config);
    EXPECT_EQ(store.readValue(kConfiguration, "FileName"), "/opt/vexo/new.ecf");
    EXPECT_EQ(store.readValue(kParser, "FileName"), "/home/user/astra.sdx");
}

TEST_F(PersistConfigPaths, SaveIntoKeysItHadToCreateWritesNothingUntilTheNextCall) {
    config.configFilePath = "/opt/vexo/receiver.ecf";
    config.parserFilePath = "/home/user/astra.sdx";
    persistence.saveConfigPaths(config);
    EXPECT_EQ(store.valueNames(kConfiguration), Names{});
    EXPECT_EQ(store.valueNames(kParser), Names{});
    persistence.saveConfigPaths(config);
    EXPECT_EQ(store.readValue(kConfiguration, "FileName"), "/opt/vexo/receiver.ecf");
    EXPECT_EQ(store.readValue(kParser, "FileName"), "/home/user/astra.sdx");
}

// The key is opened before the path matters: even with nothing to store, the first call creates
// "Parser", and that is what lets the second call write.
TEST_F(PersistConfigPaths, AnEmptyParserPathStillCreatesItsKeyAtTheEnd) {
    persistence.saveConfigPaths(config);
    config.parserFilePath = "/home/user/astra.sdx";
    persistence.saveConfigPaths(config);
    EXPECT_EQ(store.readValue(kParser, "FileName"), "/home/user/astra.sdx");
}

// ---- Port settings ------------------------------------------------------------------------

Names portValues(const MemorySettingsStore& store, const std::string& key = kPort) {
    Names values;
    for (const auto name : {"Port", "BaudRate", "DataBits", "Parity", "StopBits", "SDBFormat"})
        values.push_back(store.readValue(key, name).value_or("<missing>"));
    return values;
}

// In the order of portValues: port name, baud rate index, data bits index, parity index, stop bits
// index and format. All but the name are stored as decimal text, and the four in the middle are
// table indices, not line values.
const Names kDefaultPortValues{"COM1", "12", "4", "0", "0", "1"};

TEST(PersistPortSettings, TheFirstRunCreatesTheKeyWithTheDefaults) {
    MemorySettingsStore store;
    Persistence persistence(store);
    AppSettings settings;
    settings.port.portName = "COM2"; // the fields are left as they are
    EXPECT_TRUE(persistence.persistPortSettings(settings, PortSettingsMode::Load));
    EXPECT_EQ(portValues(store), kDefaultPortValues);
    EXPECT_EQ(settings.port.portName, "COM2");
}

// The create rule is different for this key: the first save fills it with defaults where the other
// keys stay empty. The caller's settings are not stored until the second call, although both calls
// return true.
TEST(PersistPortSettings, SaveIntoAKeyItHadToCreateWritesTheDefaultsNotTheSettings) {
    MemorySettingsStore store;
    Persistence persistence(store);
    AppSettings settings;
    // The fields are name, baud rate, parity, data bits and stop bits, so parity 2 and data bits 3
    // appear as "3", "2" in the stored order below.
    settings.port = {"COM4", 6, 2, 3, 1};
    EXPECT_TRUE(persistence.persistPortSettings(settings, PortSettingsMode::Save));
    EXPECT_EQ(portValues(store), kDefaultPortValues);
    EXPECT_TRUE(persistence.persistPortSettings(settings, PortSettingsMode::Save));
    EXPECT_EQ(portValues(store), (Names{"COM4", "6", "3", "2", "1", "1"}));
}

TEST(PersistPortSettings, LoadTakesEveryValuePresent) {
    MemorySettingsStore store;
    store.writeValue(kPort, "Port", "COM3");
    store.writeValue(kPort, "BaudRate", "6");
    store.writeValue(kPort, "DataBits", "3");
    store.writeValue(kPort, "Parity", "2");
    store.writeValue(kPort, "StopBits", "2");
    store.writeValue(kPort, "SDBFormat", "0");
    AppSettings settings;
    // Set to 0 beforehand, so that the 1 expected after the load must come from the load itself.
    settings.sdbFormatMultiple = 0;
    EXPECT_TRUE(Persistence(store).persistPortSettings(settings, PortSettingsMode::Load));
    EXPECT_EQ(settings.port.portName, "COM3");
    EXPECT_EQ(settings.port.baudIndex, 6);
    EXPECT_EQ(settings.port.dataBitsIndex, 3);
    EXPECT_EQ(settings.port.parityIndex, 2);
    EXPECT_EQ(settings.port.stopBitsIndex, 2);
    EXPECT_EQ(settings.sdbFormatMultiple, 1); // whatever "SDBFormat" holds
    // Loading writes nothing.
    EXPECT_EQ(portValues(store), (Names{"COM3", "6", "3", "2", "2", "0"}));
}

// The key exists, so the load writes no defaults and takes the one value it finds. The format
// field keeps its 0 because "SDBFormat" is absent, whereas a stored "SDBFormat" would set it to 1.
TEST(PersistPortSettings, MissingValuesLeaveTheFields) {
    MemorySettingsStore store;
    store.openKey(kPort);
    store.writeValue(kPort, "BaudRate", "11");
    AppSettings settings;
    settings.port = {"COM2", 3, 1, 2, 1};
    settings.sdbFormatMultiple = 0;
    Persistence(store).persistPortSettings(settings, PortSettingsMode::Load);
    EXPECT_EQ(settings.port.portName, "COM2");
    EXPECT_EQ(settings.port.baudIndex, 11);
    EXPECT_EQ(settings.port.parityIndex, 1);
    EXPECT_EQ(settings.port.dataBitsIndex, 2);
    EXPECT_EQ(settings.port.stopBitsIndex, 1);
    EXPECT_EQ(settings.sdbFormatMultiple, 0);
}

// A longer name is cut and not rejected: the first five characters of "COM123456" are "COM12".
TEST(PersistPortSettings, ThePortNameKeepsAtMostFiveCharacters) {
    MemorySettingsStore store;
    store.writeValue(kPort, "Port", "COM123456");
    AppSettings settings;
    Persistence(store).persistPortSettings(settings, PortSettingsMode::Load);
    EXPECT_EQ(settings.port.portName, "COM12");
}

TEST(PersistPortSettings, SaveAfterLoadRoundTrips) {
    MemorySettingsStore store;
    Persistence persistence(store);
    AppSettings settings;
    // Creates the key, so that the save below stores the chosen settings and not the defaults.
    persistence.persistPortSettings(settings, PortSettingsMode::Load); // first run
    // 14, 4, 4 and 2 are the highest indices that a load accepts, so the round trip covers the
    // upper end of all four tables.
    settings.port = {"COM2", 14, 4, 4, 2};
    persistence.persistPortSettings(settings, PortSettingsMode::Save);
    EXPECT_EQ(portValues(store), (Names{"COM2", "14", "4", "4", "2", "1"}));
    AppSettings next;
    Persistence(store).persistPortSettings(next, PortSettingsMode::Load);
    EXPECT_EQ(next.port.portName, "COM2");
    EXPECT_EQ(next.port.baudIndex, 14);
    EXPECT_EQ(next.port.parityIndex, 4);
    EXPECT_EQ(next.port.dataBitsIndex, 4);
    EXPECT_EQ(next.port.stopBitsIndex, 2);
}

// A stored index outside its serial line table (or not a number at all) leaves the field as it
// was, as an index beyond a table leaves the line parameter: the program never writes one.
struct OutOfTableCase {
    const char* name;
    const char* value;
    // True when the stored text should replace the field, false when the field should keep the
    // value it had.
    bool taken;
};

class PersistPortIndices : public ::testing::TestWithParam<OutOfTableCase> {};

TEST_P(PersistPortIndices, AreTakenOnlyWithinTheirTables) {
    const auto& c = GetParam();
    MemorySettingsStore store;
    store.writeValue(kPort, c.name, c.value);
    AppSettings settings;
    // All four indices start at 1, a number that none of the accepted cases stores, so a value
    // that is taken can be told from a field left alone.
    settings.port = {"COM1", 1, 1, 1, 1};
    Persistence(store).persistPortSettings(settings, PortSettingsMode::Load);
    const std::string name = c.name;
    // Picks the field that belongs to the value name. StopBits is the fallback, so a case with a
    // new name needs its own branch here.
    const auto field = name == "BaudRate"   ? settings.port.baudIndex
                       : name == "DataBits" ? settings.port.dataBitsIndex
                       : name == "Parity"   ? settings.port.parityIndex
                                            : settings.port.stopBitsIndex;
    if (c.taken)
        EXPECT_EQ(std::to_string(field), c.value);
    else
        EXPECT_EQ(field, 1);
}

// The cases sit on both sides of each upper limit: 14 for the baud rate, 4 for data bits and
// parity, 2 for stop bits. 268 is 256 + 12 and would turn into the valid index 12 if it were cut
// to eight bits before the range check. "2x" must be refused as a whole, not read as 2 up to the
// first other character.
INSTANTIATE_TEST_SUITE_P(
    Tables, PersistPortIndices,
    ::testing::Values(
        OutOfTableCase{"BaudRate", "0", true}, OutOfTableCase{"BaudRate", "12", true},
        // 13 and 14 are beyond the dialog's list but the line maps them.
        OutOfTableCase{"BaudRate", "14", true}, OutOfTableCase{"BaudRate", "15", false},
        OutOfTableCase{"BaudRate", "268", false}, OutOfTableCase{"DataBits", "4", true},
        OutOfTableCase{"DataBits", "5", false}, OutOfTableCase{"Parity", "4", true},
        OutOfTableCase{"Parity", "5", false}, OutOfTableCase{"StopBits", "2", true},
        OutOfTableCase{"StopBits", "3", false}, OutOfTableCase{"BaudRate", "-1", false},
        OutOfTableCase{"BaudRate", "fast", false}, OutOfTableCase{"Parity", "", false},
        OutOfTableCase{"StopBits", " 1", false}, OutOfTableCase{"DataBits", "2x", false}),
    [](const ::testing::TestParamInfo<OutOfTableCase>& param) {
        // GoogleTest allows only letters, digits and underscores in these names and wants them
        // unique. Values such as "-1" or the empty string would not do, so the case index is used
        // instead.
        return std::string(param.param.name) + "_" + std::to_string(param.index);
    });

} // namespace
} // namespace vexo::app
