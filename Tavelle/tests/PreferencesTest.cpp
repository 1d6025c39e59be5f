/*
 * Checks that settings kept in an INI file survive being closed and reopened, that unusable stored
 * values fall back to defaults, and that a change reaches its observers. The file in a temporary
 * folder is the only state passed from one Preferences object to the next.
 */
#include "Tavelle/state/Preferences.h"

#include "Tavelle/state/Observation.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tavelle::Preferences;
using tavelle::WorkbookAppearance;

// Hands a store on an explicit file to Preferences, which takes ownership, so the tests don't
// touch the settings of the user running them.
std::unique_ptr<QSettings> iniStore(const QString &path) {
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

TEST(Preferences, DefaultsPersistAndWrongValuesReadAsDefaults) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Ombrel.conf"));
    {
        // The inner scope destroys this object, and QSettings writes pending changes when
        // destroyed, so the next block reads what was saved.
        Preferences preferences(iniStore(path));
        EXPECT_FALSE(preferences.opensForEditing.peek());
        EXPECT_FALSE(preferences.swapsCutAndMove.peek());
        EXPECT_EQ(preferences.appearance.peek(), WorkbookAppearance::system);
        preferences.opensForEditing.set(true);
        preferences.appearance.set(WorkbookAppearance::dark);
    }
    {
        Preferences preferences(iniStore(path));
        EXPECT_TRUE(preferences.opensForEditing.peek());
        EXPECT_FALSE(preferences.swapsCutAndMove.peek());
        EXPECT_EQ(preferences.appearance.peek(), WorkbookAppearance::dark);
    }
    {
        // Writes past Preferences to plant values it wouldn't store itself. QVariant would convert
        // 7 to true, so reading false below needs a stricter check than that conversion.
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("workbook-appearance"), QStringLiteral("sepia"));
        store.setValue(QStringLiteral("swap-cut-and-move"), 7);
    }
    Preferences preferences(iniStore(path));
    EXPECT_EQ(preferences.appearance.peek(), WorkbookAppearance::system);
    EXPECT_FALSE(preferences.swapsCutAndMove.peek());
}

TEST(Preferences, AChangeTellsEveryReader) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Preferences preferences(iniStore(folder.filePath(QStringLiteral("Ombrel.conf"))));
    int told = 0;
    const auto first = tavelle::Observation::make({}, [&] { ++told; });
    const auto second = tavelle::Observation::make({}, [&] { ++told; });
    // Calling get() inside an ObservationScope is what ties the observation to the setting, so one
    // change must run both callbacks.
    for (const auto &observation : {first, second}) {
        tavelle::ObservationScope scope(observation);
        (void)preferences.swapsCutAndMove.get();
    }
    preferences.swapsCutAndMove.set(true);
    EXPECT_EQ(told, 2);
    preferences.swapsCutAndMove.set(true);
    EXPECT_EQ(told, 2);
}

} // namespace
