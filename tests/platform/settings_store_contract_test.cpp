// What every settings store must do, written once and run against each of them: the in-memory
// store in platform_tests, the QSettings store (over a private INI file) in platform_qt_tests.
// The persistence of the program relies on the registry's create semantics, so those come
// first: opening creates a missing key and says so, a created key has no values, and it stays
// created, across a restart too.

#include "platform/memory_settings_store.h"
#include "platform/settings_store.h"

#if defined(VEXO_QT_SETTINGS_STORE)
#include "platform/qt/qt_settings_store.h"
#include "platform/temp_dir.h"
#endif

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::platform {
namespace {

using Names = std::vector<std::string>;

// Where a store keeps its settings between runs. start() is a program start over that place;
// restart() ends the running program and starts the next one over the same place.
class MemoryStoreSite {
  public:
    // Nothing is kept outside the process here, so a first start is simply an empty store.
    std::unique_ptr<SettingsStore> start() { return std::make_unique<MemorySettingsStore>(); }
    // Takes ownership of the running store, which must be the MemorySettingsStore that start() or
    // an earlier restart() made, since the static_cast does not check.
    std::unique_ptr<SettingsStore> restart(std::unique_ptr<SettingsStore> running) {
        // What the running store holds is what the next run finds.
        auto next = std::make_unique<MemorySettingsStore>(
            std::move(static_cast<MemorySettingsStore&>(*running)));
        // The old store may go only now, because the next one was constructed from it.
        running.reset();
        return next;
    }
};

#if defined(VEXO_QT_SETTINGS_STORE)
// Each start opens the same path, so what one store left in the file is what the next one finds.
// The site owns the directory and has to outlive the stores it hands out.
class QtStoreSite {
  public:
    // gtest's ASSERT macros return from the function, which a constructor cannot do, so a missing
    // directory is reported by throwing. Once constructed, dir_ holds a value and start() may
    // dereference it unchecked.
    QtStoreSite() : dir_(TempDir::create()) {
        if (!dir_)
            throw std::runtime_error("no temporary directory for the settings file");
    }
    std::unique_ptr<SettingsStore> start() {
        // Never the user's own settings: a private INI file that goes with the test.
        return std::make_unique<QtSettingsStore>(dir_->file("settings.ini"));
    }
    std::unique_ptr<SettingsStore> restart(std::unique_ptr<SettingsStore> running) {
        // The old store is destroyed before the next one is made, as two runs of a program follow
        // each other. In the other order the next store could read the file before the old one had
        // finished with it.
        running.reset();
        return start();
    }

  private:
    std::optional<TempDir> dir_;
};
#endif

// gtest constructs a new fixture for each test, so each one begins over a new site and sees no
// keys left by another.
template <typename Site> class SettingsStoreContract : public ::testing::Test {
  protected:
    // Replaces the store object, so a reference taken from *running before the call must not be
    // used after it.
    void restart() { running = site.restart(std::move(running)); }

    // Declared before running, whose initialiser calls site.start(). Members are destroyed in
    // reverse order, so the store is gone before the place it writes to.
    Site site;
    std::unique_ptr<SettingsStore> running = site.start();
};

// The tests below are patterns over a site type that is named only at the end. Their base class
// depends on that type, so its members are reached through this->.
TYPED_TEST_SUITE_P(SettingsStoreContract);

// Two parents stand above the last key, so creating it in an empty store has to create those as
// well.
constexpr std::string_view kKey = "VXS1\\Version1.0.0\\Recently";

TYPED_TEST_P(SettingsStoreContract, OpeningAMissingKeyCreatesItAndSaysSo) {
    auto& store = *this->running;
    EXPECT_EQ(store.openKey(kKey), KeyDisposition::CreatedNew);
    EXPECT_EQ(store.openKey(kKey), KeyDisposition::OpenedExisting);
    EXPECT_EQ(store.openKey(kKey), KeyDisposition::OpenedExisting);
}

TYPED_TEST_P(SettingsStoreContract, AJustCreatedKeyHasNoValues) {
    auto& store = *this->running;
    ASSERT_EQ(store.openKey(kKey), KeyDisposition::CreatedNew);
    EXPECT_EQ(store.readValue(kKey, "1"), std::nullopt);
    // The QSettings store keeps a created key alive with a value of this name, which must not show
    // through the interface.
    EXPECT_EQ(store.readValue(kKey, "."), std::nullopt);
    EXPECT_EQ(store.valueNames(kKey), Names{});
}

// No value is written before the restart, so only the creation itself can carry the key over.
TYPED_TEST_P(SettingsStoreContract, ACreatedEmptyKeyStaysCreatedAcrossARestart) {
    ASSERT_EQ(this->running->openKey("VXS1\\Version1.0.0\\Parser"), KeyDisposition::CreatedNew);
    this->restart();
    EXPECT_EQ(this->running->valueNames("VXS1\\Version1.0.0\\Parser"), Names{});
    EXPECT_EQ(this->running->openKey("VXS1\\Version1.0.0\\Parser"), KeyDisposition::OpenedExisting);
    EXPECT_EQ(this->running->readValue("VXS1\\Version1.0.0\\Parser", "FileName"), std::nullopt);
}

TYPED_TEST_P(SettingsStoreContract, AFreshStoreHasNoKeys) {
    EXPECT_EQ(this->running->valueNames(kKey), Names{});
    // VXS1 is a parent of kKey, so CreatedNew here also shows that listing the names of a missing
    // key created nothing.
    EXPECT_EQ(this->running->openKey("VXS1"), KeyDisposition::CreatedNew);
}

TYPED_TEST_P(SettingsStoreContract, ReadingDoesNotCreateTheKey) {
    auto& store = *this->running;
    EXPECT_EQ(store.readValue(kKey, "1"), std::nullopt);
    EXPECT_EQ(store.valueNames(kKey), Names{});
    // Had the read or the listing above made the key, it would be reported as existing here.
    EXPECT_EQ(store.openKey(kKey), KeyDisposition::CreatedNew);
}

TYPED_TEST_P(SettingsStoreContract, WritingIntoAMissingKeyCreatesIt) {
    auto& store = *this->running;
    store.writeValue(kKey, "1", "C:\\dvb\\astra.bin");
    // A write counts as creation, so opening the key after it no longer reports CreatedNew.
    EXPECT_EQ(store.openKey(kKey), KeyDisposition::OpenedExisting);
    EXPECT_EQ(store.readValue(kKey, "1"), "C:\\dvb\\astra.bin");
}

TYPED_TEST_P(SettingsStoreContract, WrittenValuesReadBackAndSurviveARestart) {
    // Picked for what an INI file treats specially: backslashes, a comma (QSettings' list
    // separator), a leading @ (its mark for encoded types), semicolon, equals sign, quotes, outer
    // spaces and bytes beyond ASCII. The empty text must come back as a value too.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"1", "C:\\Program Files\\Vexo\\astra 19.2E.bin"},
        {"2", ""},
        {"3", "/home/user/dvb/hot bird, 13E.bin"},
        {"4", "  leading and trailing spaces  "},
        {"FileName", "@looks like a Qt type; #not a comment = x \"quoted\""},
        {"ActSatellite", "65793"},
        {"Port", "COM1"},
        {"Name", "Fernsehen \xc3\xbc\xc3\xb6\xc3\xa4 \xe2\x82\xac"},
        {"Long", std::string(1000, 'x')},
    };
    ASSERT_EQ(this->running->openKey(kKey), KeyDisposition::CreatedNew);
    for (const auto& [name, value] : values)
        this->running->writeValue(kKey, name, value);
    // Run 0 reads from the store that did the writing, then restarts it, and run 1 reads what
    // survived. The loop goes through this->running each time because the restart replaces the
    // object.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "same run" : "after a restart");
        for (const auto& [name, value] : values)
            EXPECT_EQ(this->running->readValue(kKey, name), value) << name;
        this->restart();
    }
}

TYPED_TEST_P(SettingsStoreContract, AnEmptyValueIsThereAndAMissingOneIsNot) {
    auto& store = *this->running;
    store.openKey(kKey);
    store.writeValue(kKey, "2", "");
    // An empty string inside the optional differs from nullopt, so a caller can tell a value set
    // to nothing from one never set.
    EXPECT_EQ(store.readValue(kKey, "2"), std::string());
    EXPECT_EQ(store.readValue(kKey, "3"), std::nullopt);
}

TYPED_TEST_P(SettingsStoreContract, WritingAgainReplacesTheValue) {
    auto& store = *this->running;
    store.writeValue(kKey, "1", "first");
    store.writeValue(kKey, "1", "second");
    EXPECT_EQ(store.readValue(kKey, "1"), "second");
    // One name in the list shows that the second write replaced the first and did not add a second
    // entry.
    EXPECT_EQ(store.valueNames(kKey), Names{"1"});
}

TYPED_TEST_P(SettingsStoreContract, ValueNamesListWhatWasWrittenAndNothingElse) {
    auto& store = *this->running;
    ASSERT_EQ(store.openKey(kKey), KeyDisposition::CreatedNew);
    store.writeValue(kKey, "3", "c");
    store.writeValue(kKey, "1", "a");
    store.writeValue(kKey, "FileName", "f");
    // The names come back sorted, not in the order 3, 1, FileName in which they were written.
    EXPECT_EQ(store.valueNames(kKey), (Names{"1", "3", "FileName"}));
    this->restart();
    // Reads through this->running, as the restart has destroyed the object that store refers to.
    EXPECT_EQ(this->running->valueNames(kKey), (Names{"1", "3", "FileName"}));
}

TYPED_TEST_P(SettingsStoreContract, CreatingAKeyCreatesItsParentsButNoSibling) {
    auto& store = *this->running;
    ASSERT_EQ(store.openKey("VXS1\\Version1.0.0\\Color"), KeyDisposition::CreatedNew);
    EXPECT_EQ(store.openKey("VXS1\\Version1.0.0"), KeyDisposition::OpenedExisting);
    EXPECT_EQ(store.openKey("VXS1"), KeyDisposition::OpenedExisting);
    // The last part, Color, exists already under Version1.0.0, but a key is its whole path, so
    // this one is new.
    EXPECT_EQ(store.openKey("VXS1\\Version1.0.1\\Color"), KeyDisposition::CreatedNew);
    EXPECT_EQ(store.openKey("VXS1\\Version1.0.0\\Recently"), KeyDisposition::CreatedNew);
}

TYPED_TEST_P(SettingsStoreContract, KeysKeepTheirValuesApart) {
    auto& store = *this->running;
    store.writeValue("VXS1\\Version1.0.0\\Configuration", "FileName", "a.ecf");
    store.writeValue("VXS1\\Version1.0.0\\Parser", "FileName", "b.sdx");
    // The parent key gets a value of the same name after its children have theirs, and neither may
    // overwrite the other.
    store.writeValue("VXS1\\Version1.0.0", "FileName", "parent");
    EXPECT_EQ(store.readValue("VXS1\\Version1.0.0\\Configuration", "FileName"), "a.ecf");
    EXPECT_EQ(store.readValue("VXS1\\Version1.0.0\\Parser", "FileName"), "b.sdx");
    EXPECT_EQ(store.readValue("VXS1\\Version1.0.0", "FileName"), "parent");
    EXPECT_EQ(store.readValue("VXS1\\Version2.0.0\\Parser", "FileName"), std::nullopt);
    // A key's values are its own, not those of the keys below it.
    EXPECT_EQ(store.valueNames("VXS1\\Version1.0.0"), Names{"FileName"});
}

TYPED_TEST_P(SettingsStoreContract, SpellingsOfOneKeyPathNameOneKey) {
    auto& store = *this->running;
    ASSERT_EQ(store.openKey("VXS1\\Version1.0.0\\Color"), KeyDisposition::CreatedNew);
    // Leading, doubled and trailing backslashes do not count, so this is the key created above.
    // The write below uses another odd spelling and the read the plain one, so both must lead to
    // the same place.
    EXPECT_EQ(store.openKey("\\VXS1\\\\Version1.0.0\\Color\\"), KeyDisposition::OpenedExisting);
    store.writeValue("VXS1\\\\Version1.0.0\\Color\\", "TVService", "255");
    EXPECT_EQ(store.readValue("VXS1\\Version1.0.0\\Color", "TVService"), "255");
}

// Each TYPED_TEST_P has to be named here as well; gtest reports one that was left out as an error
// at start-up.
REGISTER_TYPED_TEST_SUITE_P(SettingsStoreContract, OpeningAMissingKeyCreatesItAndSaysSo,
                            AJustCreatedKeyHasNoValues, ACreatedEmptyKeyStaysCreatedAcrossARestart,
                            AFreshStoreHasNoKeys, ReadingDoesNotCreateTheKey,
                            WritingIntoAMissingKeyCreatesIt,
                            WrittenValuesReadBackAndSurviveARestart,
                            AnEmptyValueIsThereAndAMissingOneIsNot, WritingAgainReplacesTheValue,
                            ValueNamesListWhatWasWrittenAndNothingElse,
                            CreatingAKeyCreatesItsParentsButNoSibling, KeysKeepTheirValuesApart,
                            SpellingsOfOneKeyPathNameOneKey);

// Each test program runs the contract against its own store: platform_tests the in-memory one,
// platform_qt_tests the QSettings one.
#if defined(VEXO_QT_SETTINGS_STORE)
INSTANTIATE_TYPED_TEST_SUITE_P(QtSettingsStoreContract, SettingsStoreContract, QtStoreSite);
#else
// A single type may stand here in place of a ::testing::Types list.
INSTANTIATE_TYPED_TEST_SUITE_P(MemorySettingsStoreContract, SettingsStoreContract, MemoryStoreSite);
#endif

} // namespace
} // namespace vexo::platform
