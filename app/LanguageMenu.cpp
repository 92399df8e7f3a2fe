/*
 * Builds a menu of checkable entries, one ticked at a time, whose data strings are the values kept
 * in the settings. A pick is written and synced at once, and each opening ticks the entry that
 * matches the stored value.
 */
#include "app/LanguageMenu.h"

#include "base/Language.h"
#include "base/SettingsStore.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

namespace qh {

QMenu* MakeLanguageMenu(QWidget* parent) {
    auto* menu =
        new QMenu(QCoreApplication::translate("qh::LanguageMenu", "Sprache (ab dem nächsten Start)"), parent);
    menu->setObjectName(QStringLiteral("languageMenu"));
    auto* group = new QActionGroup(menu);
    // Each language under its own name, so that a reader finds it in any language.
    const std::pair<const char*, QString> choices[] = {
        {"system", QCoreApplication::translate("qh::LanguageMenu", "Sprache des Systems")},
        {"de", QStringLiteral("Deutsch")},
        {"en", QStringLiteral("English")}};
    for (const auto& [value, text] : choices) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setObjectName(QStringLiteral("Language_") + QString::fromLatin1(value));
        a->setData(QString::fromLatin1(value));
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, menu, [v = QString::fromLatin1(value)] {
            Settings().SetString(QStringLiteral("Setup"), QString::fromLatin1(LanguageKey), v);
            Settings().Sync();
        });
    }
    // The stored choice, read whenever the menu opens; an unknown value counts as the system's.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [group] {
        const QString stored =
            Settings().String(QStringLiteral("Setup"), QString::fromLatin1(LanguageKey)).trimmed().toLower();
        const auto actions = group->actions();
        // The fallback is the "system" entry because the table lists it first; putting another
        // entry there would change what an empty or unknown value shows.
        QAction* checked = actions.first();
        for (QAction* a : actions)
            if (a->data().toString() == stored) checked = a;
        // setChecked does not emit triggered, so ticking the stored choice here does not write it
        // back to the settings.
        checked->setChecked(true);
    });
    return menu;
}

} // namespace qh
