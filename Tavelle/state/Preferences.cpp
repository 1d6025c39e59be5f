/*
 * Loads the three preferences from the settings store and writes each back whenever it is
 * assigned. The constructor sets the fields from the store before it installs the hooks, so
 * loading writes nothing. After that an assignment tells the field's readers first and then
 * reaches the store, even when the value is unchanged.
 */
#include "Tavelle/state/Preferences.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

namespace tavelle {

std::string_view appearanceName(WorkbookAppearance appearance) noexcept {
    switch (appearance) {
    case WorkbookAppearance::system:
        return "system";
    case WorkbookAppearance::light:
        return "light";
    case WorkbookAppearance::dark:
        return "dark";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "system";
}

// Searches through `appearanceName`, so both directions share one spelling; the match is exact,
// and "Dark" gives none.
std::optional<WorkbookAppearance> appearanceNamed(std::string_view name) noexcept {
    for (const WorkbookAppearance appearance :
         {WorkbookAppearance::system, WorkbookAppearance::light, WorkbookAppearance::dark}) {
        if (appearanceName(appearance) == name)
            return appearance;
    }
    return std::nullopt;
}

namespace {

QString settingsKey(std::string_view key) {
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

bool storedBoolean(const QSettings &store, std::string_view key) {
    const QVariant value = store.value(settingsKey(key));
    // QSettings keeps INI values as text; anything but a clear Boolean is the default.
    const QString text = value.toString();
    // A stored Boolean true also converts to "true"; "1" and "TRUE" read as false.
    return text == QLatin1String("true");
}

} // namespace

Preferences::Preferences(std::unique_ptr<QSettings> store)
    : m_store(std::move(store)) {
    opensForEditing.set(storedBoolean(*m_store, opensForEditingKey));
    swapsCutAndMove.set(storedBoolean(*m_store, swapsCutAndMoveKey));
    appearance.set(
        appearanceNamed(m_store->value(settingsKey(appearanceKey)).toString().toStdString())
            .value_or(WorkbookAppearance::system));

    opensForEditing.onStore([this](const bool &) {
        // `peek` gives the new value, since the hook is passed the previous one, and registers no
        // reader.
        m_store->setValue(settingsKey(opensForEditingKey), opensForEditing.peek());
        m_store->sync();
    });
    swapsCutAndMove.onStore([this](const bool &) {
        m_store->setValue(settingsKey(swapsCutAndMoveKey), swapsCutAndMove.peek());
        m_store->sync();
    });
    appearance.onStore([this](const WorkbookAppearance &) {
        const std::string_view name = appearanceName(appearance.peek());
        m_store->setValue(settingsKey(appearanceKey), settingsKey(name));
        m_store->sync();
    });
}

// Defined here, where `QSettings` is complete, because the owning pointer must delete it.
Preferences::~Preferences() = default;

Preferences &Preferences::shared() {
    static Preferences preferences(std::make_unique<QSettings>(
        QSettings::UserScope, QStringLiteral("Ombrel"), QStringLiteral("Ombrel")));
    return preferences;
}

} // namespace tavelle
