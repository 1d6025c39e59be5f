#include "Tavelle/app/WorkbookMenuBar.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/WorkbookCommands.h"
#include "Tavelle/state/CoalescedUpdate.h"
#include "Tavelle/state/Scheduler.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <utility>
#include <vector>

namespace tavelle {

namespace {

QString menuText(const std::string &title) {
    // A lone "&" would mark a mnemonic.
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QList<QKeySequence> keySequences(const std::vector<KeyShortcut> &shortcuts) {
    QList<QKeySequence> sequences;
    for (const KeyShortcut &shortcut : shortcuts)
        sequences.append(QKeySequence::fromString(QString::fromStdString(shortcut.text()),
                                                  QKeySequence::PortableText));
    return sequences;
}

} // namespace

struct WorkbookMenuBar::Menus {
    QMenuBar &bar;
    HostReader host;
    Preferences &preferences;
    QtScheduler scheduler;
    /// Rebuilds on the next turn once the preference, or a tracked field the reader read,
    /// changes.
    std::unique_ptr<CoalescedUpdate> update;
    std::vector<QMenu *> menus;
    /// The bar's entries in the order of the model's items, separators included.
    std::vector<QAction *> entries;
    std::vector<std::optional<CommandId>> shape;

    Menus(QMenuBar &bar, HostReader host, Preferences &preferences)
        : bar(bar)
        , host(std::move(host))
        , preferences(preferences) {}

    ~Menus() { removeMenus(); }
    Menus(const Menus &) = delete;
    Menus &operator=(const Menus &) = delete;

    void removeMenus() {
        // The bar outlives the menus, whose actions call back into this object.
        for (QMenu *menu : menus)
            delete menu;
        menus.clear();
        entries.clear();
        shape.clear();
    }

    /// Called inside the update's observation, so the preference read here is tracked.
    void refresh() {
        const WorkbookCommands commands{preferences.swapsCutAndMove.get(), host().snapshot()};
        const std::vector<WorkbookMenu> model = commands.menus();
        if (shapeOf(model) != shape)
            populate(model);
        std::size_t index = 0;
        for (const WorkbookMenu &menu : model) {
            for (const WorkbookMenuItem &item : menu.items) {
                QAction *entry = entries[index++];
                entry->setVisible(item.visible);
                if (item.isSeparator())
                    continue;
                entry->setText(menuText(item.title));
                entry->setShortcuts(keySequences(item.shortcuts));
                entry->setEnabled(item.enabled);
            }
        }
    }

    static std::vector<std::optional<CommandId>> shapeOf(const std::vector<WorkbookMenu> &model) {
        std::vector<std::optional<CommandId>> shape;
        for (const WorkbookMenu &menu : model) {
            // A menu boundary, so that moving an item to another menu changes the shape.
            shape.emplace_back();
            shape.emplace_back();
            for (const WorkbookMenuItem &item : menu.items)
                shape.push_back(item.command);
        }
        return shape;
    }

    /// Makes the menus and their entries; `refresh` then gives them their state. The layout
    /// is the same in every state, so this runs once in practice.
    void populate(const std::vector<WorkbookMenu> &model) {
        removeMenus();
        for (const WorkbookMenu &menu : model) {
            QMenu *qMenu = bar.addMenu(QLatin1Char('&') + menuText(menu.title));
            menus.push_back(qMenu);
            // A menu about to open shows the window's latest flags even if nobody asked for a
            // rebuild since they changed.
            QObject::connect(qMenu, &QMenu::aboutToShow, qMenu, [this] { update->run(); });
            for (const WorkbookMenuItem &item : menu.items) {
                if (item.isSeparator()) {
                    entries.push_back(qMenu->addSeparator());
                    continue;
                }
                QAction *entry = qMenu->addAction(menuText(item.title));
                // The keys work wherever the focus is inside the window.
                entry->setShortcutContext(Qt::WindowShortcut);
                QObject::connect(entry, &QAction::triggered, entry,
                                 [this, command = *item.command] { choose(command); });
                entries.push_back(entry);
            }
        }
        shape = shapeOf(model);
    }

    /// Takes the window's state again: it may have moved since the menus were drawn.
    void choose(CommandId command) {
        CommandHost &target = host();
        const WorkbookCommands commands{preferences.swapsCutAndMove.peek(), target.snapshot()};
        commands.choose(command, target);
    }
};

WorkbookMenuBar::WorkbookMenuBar(QMenuBar &bar, HostReader host, Preferences &preferences)
    : m_menus(std::make_unique<Menus>(bar, std::move(host), preferences)) {
    Menus *menus = m_menus.get();
    m_menus->update =
        std::make_unique<CoalescedUpdate>(m_menus->scheduler, [menus] { menus->refresh(); });
    rebuild();
}

WorkbookMenuBar::~WorkbookMenuBar() = default;

void WorkbookMenuBar::rebuild() {
    m_menus->update->run();
}

} // namespace tavelle
