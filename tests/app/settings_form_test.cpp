// The Settings dialog's rules, without the dialog: what it shows, what may be changed for which
// window, how the lists follow a choice, the version edits, and what Ok and Close keep.

#include "app/settings_form.h"
#include "platform/temp_dir.h"
#include "support/ecf_bytes.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>

namespace vexo::app {
namespace {

namespace ecf = testsupport::ecf;
using platform::Icon;

// A default partition and a default E2P region are added so that reading the configuration finds
// one of each. The Ok test relies on this: its partitionCount of 9 must become 1.
ecf::Config config(const std::string& name) {
    ecf::Config c;
    c.name = name;
    c.partitions.push_back(ecf::Partition{});
    c.e2p.push_back(ecf::E2pRegion{});
    return c;
}

// Configurations keep the order of the names given, so a list index in the tests is the position
// in that vector: in {"D one", "D two", "D three"}, index 2 is "D three".
ecf::Product product(const std::string& name, std::vector<std::string> configs) {
    ecf::Product p;
    p.name = name;
    for (const auto& c : configs)
        p.configurations.push_back(config(c));
    return p;
}

// Manufacturers 0x0A and 0xFF, each with two products.
ecf::File twoManufacturers() {
    ecf::File f;
    ecf::Manufacturer a;
    // The lists show the id in hexadecimal without a leading zero, so 0x0A appears as "A". The
    // settings and the form choose by position, which makes this manufacturer 0 and the 0xFF one
    // manufacturer 1.
    a.id = 0x0A;
    a.products = {product("Alpha", {"A one", "A two"}), product("Beta", {"B one"})};
    ecf::Manufacturer b;
    b.id = 0xFF;
    b.products = {product("Gamma", {"G one"}), product("Delta", {"D one", "D two", "D three"})};
    f.manufacturers = {a, b};
    return f;
}

// GoogleTest builds a new fixture for each test, so every test starts from its own directory,
// reset settings and an empty list of messages. Changes one test makes to cfg cannot reach
// another.
class SettingsFormTest : public ::testing::Test {
  protected:
    SettingsFormTest() {
        // The members below are initialized before this body runs, so write() can already use dir
        // here.
        cfg.configFilePath = write(twoManufacturers().bytes(), "vexo.ecf");
        resetAppSettings(cfg.settings);
    }
    std::string write(const testsupport::Bytes& bytes, const std::string& name) {
        const auto path = dir.file(name);
        testsupport::writeFile(path, bytes);
        return path.string();
    }
    // The files written through write() live here. As each test has its own directory, names such
    // as "vexo.ecf" can be used again without a clash.
    platform::TempDir dir = *platform::TempDir::create();
    Configuration cfg;
    testsupport::RecordingPrompt prompt;
};

TEST_F(SettingsFormTest, OpensWithTheSettingsAndTheListsOfTheFile) {
    const SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    EXPECT_TRUE(prompt.messages.empty());
    ASSERT_TRUE(form.filled);
    EXPECT_EQ(form.configPath, cfg.configFilePath);
    EXPECT_EQ(form.lists.manufacturers, (std::vector<std::string>{"A", "FF"}));
    EXPECT_EQ(form.lists.products, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(form.lists.configurations, (std::vector<std::string>{"A one", "A two"}));
    EXPECT_EQ(form.portChoices, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(form.portText, "COM1");
    ASSERT_EQ(form.baudChoices.size(), 13u); // 110 to 115200
    EXPECT_EQ(form.baudChoices.back(), "115200");
    // The choices are indexes, not values: 12 is the last of the 13 rates, so reset settings
    // select 115200. In the same way dataBits 4 selects "8" and pidHex 0 selects "Decimal".
    EXPECT_EQ(form.baud, 12u);
    EXPECT_EQ(form.parityChoices,
              (std::vector<std::string>{"None", "Even", "Odd", "Mark", "Space"}));
    EXPECT_EQ(form.dataBitsChoices, (std::vector<std::string>{"4", "5", "6", "7", "8"}));
    EXPECT_EQ(form.dataBits, 4u);
    EXPECT_EQ(form.stopBitsChoices, (std::vector<std::string>{"1", "1.5", "2"}));
    EXPECT_EQ(form.swMajor, "1");
    EXPECT_EQ(form.swMinor, "0");
    EXPECT_EQ(form.pidChoices, (std::vector<std::string>{"Decimal", "Hex"}));
    EXPECT_EQ(form.pidHex, 0u);
}

TEST_F(SettingsFormTest, OpensOnTheChosenConfigurationWithItsOwnLists) {
    // These are positions in the file, not ids. Index 2 exists only below Delta, the one product
    // with three configurations, so each list must be filled for the choice above it before the
    // last index makes sense.
    cfg.settings.manufacturerIndex = 1;
    cfg.settings.productIndex = 1;
    cfg.settings.configIndex = 2;
    const SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    EXPECT_EQ(form.lists.manufacturer, 1u);
    EXPECT_EQ(form.lists.products, (std::vector<std::string>{"Gamma", "Delta"}));
    EXPECT_EQ(form.lists.product, 1u);
    EXPECT_EQ(form.lists.configurations, (std::vector<std::string>{"D one", "D two", "D three"}));
    EXPECT_EQ(form.lists.configuration, 2u);
}

TEST_F(SettingsFormTest, WhatMayBeChangedDependsOnTheActiveWindow) {
    struct Case {
        ActiveChild active;
        bool connected, config, pid, port;
    };
    // Each row gives the window, the connection and then the three expected flags. A database
    // window locks the configuration controls, an upload window locks the PID list, and a
    // connected upload window locks the port controls as well.
    for (const Case c : {Case{ActiveChild::None, false, true, true, true},
                         Case{ActiveChild::Database, false, false, true, true},
                         Case{ActiveChild::Upload, false, true, false, true},
                         Case{ActiveChild::Upload, true, true, false, false}}) {
        // Window and connection are folded into one number so that a failure names its row; the
        // two Upload rows differ by 1.
        SCOPED_TRACE(static_cast<int>(c.active) * 10 + c.connected);
        const SettingsForm form = openSettingsForm(cfg, c.active, c.connected, prompt);
        EXPECT_EQ(form.configControlsEnabled, c.config);
        EXPECT_EQ(form.pidListEnabled, c.pid);
        EXPECT_EQ(form.portControlsEnabled, c.port);
    }
}

TEST_F(SettingsFormTest, AFileThatIsNoConfigurationLeavesTheControlsEmpty) {
    // The file exists and is not empty, so it is its content that gets refused. The form then
    // stays wholly unfilled: even the port choices, which do not come from the file, are missing.
    cfg.configFilePath = write(testsupport::Bytes(64, 'x'), "junk.ecf");
    const SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    EXPECT_FALSE(form.filled);
    EXPECT_TRUE(form.lists.manufacturers.empty());
    EXPECT_TRUE(form.portChoices.empty());
    EXPECT_EQ(form.swMajor, "");
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{
                                  "Config magic id mismatch - AddConfigurationListToComboBox"});
    EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
}

TEST_F(SettingsFormTest, ChoosingAManufacturerOrAProductRefillsTheListsBelowIt) {
    SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    // Start from a configuration other than the first, so that the reset to 0 is visible. Gamma
    // has a single configuration, and a kept index of 1 would point past its list.
    form.lists.configuration = 1;
    chooseManufacturer(form, 1, prompt);
    EXPECT_EQ(form.lists.manufacturers, (std::vector<std::string>{"A", "FF"}));
    EXPECT_EQ(form.lists.products, (std::vector<std::string>{"Gamma", "Delta"}));
    EXPECT_EQ(form.lists.product, 0u);
    EXPECT_EQ(form.lists.configurations, std::vector<std::string>{"G one"});
    EXPECT_EQ(form.lists.configuration, 0u);

    // The product index counts within the manufacturer chosen just before, so 1 means Delta here
    // and not Beta.
    chooseProduct(form, 1, prompt);
    EXPECT_EQ(form.lists.configurations, (std::vector<std::string>{"D one", "D two", "D three"}));
    EXPECT_EQ(form.lists.configuration, 0u);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST(SettingsVersionEdits, KeepHexadecimalDigitsAndReadDecimal) {
    struct Case {
        const char* typed;
        std::size_t length;
        const char* kept;
        int read;
    };
    // Filtering drops what is no hexadecimal digit, makes letters upper case and then cuts to the
    // length. "x9z" with length 1 keeps "9", so dropped characters do not use up the length.
    // Reading is decimal and stops at the first letter: "1A" gives 1 and "A" gives 0.
    for (const Case c : {Case{"1G", 2, "1", 1}, Case{"A", 2, "A", 0}, Case{"12", 2, "12", 12},
                         Case{"1a", 2, "1A", 1}, Case{"x9z", 1, "9", 9}, Case{"345", 2, "34", 34},
                         Case{"", 2, "", 0}}) {
        SCOPED_TRACE(c.typed);
        const std::string kept = filterVersionText(c.typed, c.length);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(readVersionNumber(kept), c.read);
    }
}

TEST_F(SettingsFormTest, OkAppliesTheFormAndReadsTheChosenConfiguration) {
    SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    // Work from the top down: choosing a manufacturer or a product sets the choices below it back
    // to 0, so the configuration index has to be set last.
    chooseManufacturer(form, 1, prompt);
    chooseProduct(form, 1, prompt);
    form.lists.configuration = 2;
    // One character too many: the port name is kept to five characters, so "COM123" is stored as
    // "COM12".
    form.portText = "COM123";
    form.baud = 6;
    form.parity = 2;
    form.dataBits = 3;
    form.stopBits = 2;
    // A version field may hold hexadecimal digits but is read as decimal up to the first letter,
    // so "3B" is stored as 3.
    form.swMajor = "3B";
    form.swMinor = "7";
    form.pidHex = 1;
    // A marker value: it can only turn into the 1 expected below if Ok really reads the chosen
    // configuration from the file.
    cfg.settings.partitionCount = 9;

    const SettingsConfirm result = confirmSettingsForm(form, cfg, prompt);
    EXPECT_TRUE(prompt.messages.empty()) << ::testing::PrintToString(prompt.texts());
    EXPECT_TRUE(result.closes);
    EXPECT_TRUE(result.pidHexChanged);
    EXPECT_TRUE(result.savePortSettings);
    const AppSettings& s = cfg.settings;
    EXPECT_EQ(s.port.portName, "COM12");
    EXPECT_EQ(s.port.baudIndex, 6);
    EXPECT_EQ(s.port.parityIndex, 2);
    EXPECT_EQ(s.port.dataBitsIndex, 3);
    EXPECT_EQ(s.port.stopBitsIndex, 2);
    EXPECT_EQ(s.swMajor, 3);
    EXPECT_EQ(s.swMinor, 7);
    EXPECT_EQ(s.pidHex, 1);
    EXPECT_EQ(s.manufacturerIndex, 1);
    EXPECT_EQ(s.productIndex, 1);
    EXPECT_EQ(s.configIndex, 2);
    // The chosen configuration was read.
    EXPECT_EQ(s.manufacturerId, 0xFF);
    EXPECT_EQ(s.productName, "Delta");
    EXPECT_EQ(s.configName, "D three");
    EXPECT_EQ(s.partitionCount, 1);
    EXPECT_EQ(cfg.parserFilePath, cfg.configFilePath);
}

TEST_F(SettingsFormTest, OkRefusesAPathWithoutAFileOrWithAnEmptyOne) {
    // Kept for comparison, because a refused Ok must leave the settings and the parser's path as
    // they were.
    const Configuration before = cfg;
    SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    // Differs from the "COM1" in the settings, so applying the form before checking the path would
    // show up below.
    form.portText = "COM4";
    struct Case {
        std::string path;
        const char* message;
    };
    // A missing file and a directory get the same message, while a file of zero bytes gets its
    // own. In each case the dialog stays open with the focus on the path.
    for (const Case& c :
         {Case{dir.file("none.ecf").string(), "Configuration file does not exist or invalid path."},
          Case{dir.path().string(), "Configuration file does not exist or invalid path."},
          Case{write({}, "empty.ecf"), "Configuration file does not contains any information."}}) {
        SCOPED_TRACE(c.path);
        // The prompt collects messages over the whole test, and the check below expects exactly
        // one for each case.
        prompt.messages.clear();
        form.configPath = c.path;
        const SettingsConfirm result = confirmSettingsForm(form, cfg, prompt);
        EXPECT_FALSE(result.closes);
        EXPECT_EQ(result.focus, SettingsField::ConfigPath);
        EXPECT_EQ(prompt.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(prompt.messages[0].icon, Icon::Error);
        EXPECT_EQ(cfg.settings.port.portName, before.settings.port.portName);
        EXPECT_EQ(cfg.parserFilePath, before.parserFilePath);
    }
}

TEST_F(SettingsFormTest, OkWithAConfigurationThatCannotBeReadStillCloses) {
    ecf::File file = twoManufacturers();
    ecf::LanguageBlock bad;
    bad.name = "XX";
    bad.entries = {{"ENG", "English"}};
    // Only "A two" is damaged. Opening the form builds the lists without reading the language
    // blocks, so no message appears until Ok reads this configuration.
    file.manufacturers[0].products[0].configurations[1].languages = {bad};
    cfg.configFilePath = write(file.bytes(), "bad.ecf");
    SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    form.lists.configuration = 1;
    const SettingsConfirm result = confirmSettingsForm(form, cfg, prompt);
    EXPECT_TRUE(result.closes);
    // The order matters: first the reader tells what is wrong, then the form reports the
    // selection, as information and not as an error. Both come from Ok, and the dialog closes all
    // the same.
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"Language block name mismatch - InitConfig",
                                                        "Invalid configuration selection."}));
    EXPECT_EQ(prompt.messages[1].icon, Icon::Information);
}

TEST_F(SettingsFormTest, ThePathTypedIsCheckedButOnlyTheButtonChangesTheFileInUse) {
    const std::string inUse = cfg.configFilePath;
    // Same content as the file in use, so the chosen indexes are valid in both and only the path
    // tells them apart.
    const std::string other = write(twoManufacturers().bytes(), "other.ecf");
    SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    form.configPath = other;
    ASSERT_TRUE(confirmSettingsForm(form, cfg, prompt).closes);
    // Ok reads the configuration from the typed path, which becomes the parser's path. The
    // configuration file in use changes only through chooseConfigFile.
    EXPECT_EQ(cfg.parserFilePath, other);
    EXPECT_EQ(cfg.configFilePath, inUse);
}

TEST_F(SettingsFormTest, AFileChosenWithTheButtonIsInUseAtOnceAndCloseKeepsIt) {
    ecf::File file;
    ecf::Manufacturer m;
    m.id = 0x42;
    m.products = {product("Omega", {"O one"})};
    file.manufacturers = {m};
    const std::string chosen = write(file.bytes(), "chosen.ecf");
    // Index 1 is valid in the old file but not in the chosen one, which has a single manufacturer.
    // The form has to fall back to 0, while the setting keeps its 1 because Ok is not pressed.
    cfg.settings.manufacturerIndex = 1;
    SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    // This writes the path into cfg at once and refills the lists, so there is nothing to undo or
    // apply when the dialog is closed afterwards.
    chooseConfigFile(form, cfg, chosen, prompt);
    EXPECT_EQ(cfg.configFilePath, chosen);
    EXPECT_EQ(form.configPath, chosen);
    EXPECT_EQ(form.lists.manufacturers, std::vector<std::string>{"42"});
    EXPECT_EQ(form.lists.products, std::vector<std::string>{"Omega"});
    EXPECT_EQ(form.lists.configurations, std::vector<std::string>{"O one"});
    EXPECT_EQ(form.lists.manufacturer, 0u);
    // Close applies nothing else: the settings stay as they were.
    EXPECT_EQ(cfg.settings.manufacturerIndex, 1);
}

TEST_F(SettingsFormTest, PidBaseUnchangedIsNotReported) {
    // The form opens with the base from the settings, so Ok without an edit compares equal values
    // and reports no change.
    SettingsForm form = openSettingsForm(cfg, ActiveChild::None, false, prompt);
    EXPECT_FALSE(confirmSettingsForm(form, cfg, prompt).pidHexChanged);
}

} // namespace
} // namespace vexo::app
