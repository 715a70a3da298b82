// What only the QSettings store has to show: where it keeps the settings, and how a created key
// stays created although QSettings keeps no empty group.

#include "platform/qt/qt_settings_store.h"

#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <filesystem>

namespace vexo::platform {
namespace {

QString qPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

TEST(QtSettingsStore, ACreatedKeyHoldsTheInvisibleMarkerValue) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir);
    const auto file = dir->file("settings.ini");
    {
        QtSettingsStore store(file);
        ASSERT_EQ(store.openKey("VXS1\\Version1.0.0\\Parser"), KeyDisposition::CreatedNew);
        EXPECT_TRUE(store.valueNames("VXS1\\Version1.0.0\\Parser").empty());
    }
    QSettings raw(qPath(file), QSettings::IniFormat);
    EXPECT_TRUE(raw.contains(QStringLiteral("VXS1/Version1.0.0/Parser/.")));
    EXPECT_EQ(raw.value(QStringLiteral("VXS1/Version1.0.0/Parser/.")).toString(), QString());
}

TEST(QtSettingsStore, KeyPathsBecomeQSettingsGroups) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir);
    const auto file = dir->file("settings.ini");
    {
        QtSettingsStore store(file);
        store.writeValue("VXS1\\Version1.0.0\\Recently", "1", "C:\\dvb\\astra.bin");
    }
    QSettings raw(qPath(file), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("VXS1/Version1.0.0/Recently/1")).toString(),
              QStringLiteral("C:\\dvb\\astra.bin"));
}

TEST(QtSettingsStore, AnEmptyGroupMadeElsewhereCountsAsAnExistingKey) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir);
    const auto file = dir->file("settings.ini");
    {
        // Values below the key make its group exist even while the key holds no value itself.
        QSettings raw(qPath(file), QSettings::IniFormat);
        raw.setValue(QStringLiteral("VXS1/Version1.0.0/Color/Sub/x"), QStringLiteral("1"));
    }
    QtSettingsStore store(file);
    EXPECT_EQ(store.openKey("VXS1\\Version1.0.0\\Color"), KeyDisposition::OpenedExisting);
    EXPECT_TRUE(store.valueNames("VXS1\\Version1.0.0\\Color").empty());
}

#if !defined(_WIN32) && !defined(__APPLE__)
TEST(QtSettingsStore, TheUsersStoreIsTheFileOfNorvaneVexoEditor) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir);
    // Pointed away from the user's real settings before any default store is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qPath(dir->path()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, qPath(dir->path()));
    {
        QtSettingsStore store;
        store.writeValue("VXS1\\Version1.0.0\\PortSettings", "Port", "COM2");
    }
    const auto file = dir->path() / "Norvane" / "VexoEditor.conf";
    ASSERT_TRUE(std::filesystem::exists(file));
    QSettings raw(qPath(file), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("VXS1/Version1.0.0/PortSettings/Port")).toString(),
              QStringLiteral("COM2"));
    QtSettingsStore again;
    EXPECT_EQ(again.readValue("VXS1\\Version1.0.0\\PortSettings", "Port"), "COM2");
}
#endif

} // namespace
} // namespace vexo::platform
