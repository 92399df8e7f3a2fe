/*
 * Picks the language of the user interface and loads the matching translators. ChooseLanguage()
 * goes from the given value to the stored setting to the environment, and InstallTranslators()
 * puts the result in force and remembers it for CurrentLanguage(). The translators are parented to
 * the application object, so that must exist first.
 */
#include "base/Language.h"

#include "base/SettingsStore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QTranslator>

namespace qh {

namespace {
UiLanguage current = UiLanguage::German;

bool IsCLocale(const QByteArray& locale) {
    // The dot keeps the match to forms such as C.UTF-8.
    return locale.isEmpty() || locale == "C" || locale == "POSIX" || locale.startsWith("C.");
}

UiLanguage FromLocaleName(const QByteArray& name) {
    return name.startsWith("de") || IsCLocale(name) ? UiLanguage::German : UiLanguage::English;
}
} // namespace

std::optional<UiLanguage> ParseLanguage(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("de")) return UiLanguage::German;
    if (n == QLatin1String("en")) return UiLanguage::English;
    return std::nullopt;
}

UiLanguage SystemLanguage(const EnvReader& env) {
    QByteArray locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = env(name);
        if (!locale.isEmpty()) break;
    }
    // gettext ignores LANGUAGE under the C locale; so do we.
    if (IsCLocale(locale)) return UiLanguage::German;
    // With LANG=de_DE.UTF-8 and LANGUAGE=en:de the first entry "en" wins, giving English. An empty
    // first entry falls back to the locale.
    const QByteArray first = env("LANGUAGE").split(':').value(0);
    return FromLocaleName(first.isEmpty() ? locale : first);
}

UiLanguage SystemLanguage() {
    return SystemLanguage([](const char* name) { return qgetenv(name); });
}

// The first match wins. For "--language=en" the option has 10 characters, so mid(11) yields "en";
// a bare option at the end of the list yields an empty string.
QString OptionValue(const QStringList& args, const QString& option) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == option) return args.value(i + 1);
        if (args[i].startsWith(option + QLatin1Char('='))) return args[i].mid(option.size() + 1);
    }
    return {};
}

std::optional<UiLanguage> ChooseLanguage(const QString& given, QString* problem) {
    if (!given.isEmpty()) {
        if (const auto l = ParseLanguage(given)) return *l;
        if (problem)
            *problem = QCoreApplication::translate("qh::Language", "--language nimmt de oder en, nicht '%1'")
                           .arg(given);
        return std::nullopt;
    }
    const QString stored = Settings().String(QStringLiteral("Setup"), QString::fromLatin1(LanguageKey));
    // Unlike a given value, a stored one that is no language, "system" included, is no error and
    // leads on to the environment.
    if (const auto l = ParseLanguage(stored)) return *l;
    return SystemLanguage();
}

void InstallTranslators(UiLanguage language) {
    // The ones of an earlier call go: the last choice is the one in force.
    static QList<QTranslator*> installed;
    for (QTranslator* t : std::as_const(installed)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    installed.clear();
    // Set before loading, so CurrentLanguage() reports the choice even if a translation file is
    // not found.
    current = language;
    auto load = [](const QString& name, const QString& folder) {
        auto* t = new QTranslator(QCoreApplication::instance()); // ends with the application
        if (t->load(name, folder) && QCoreApplication::installTranslator(t))
            installed.append(t);
        else
            delete t;
    };
    if (language == UiLanguage::English) {
        load(QStringLiteral("quendelhorn-tool_en"), QStringLiteral(":/translations"));
    } else {
        const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        load(QStringLiteral("qtbase_de"), qtFolder);
        load(QStringLiteral("qtserialport_de"), qtFolder);
    }
}

UiLanguage CurrentLanguage() {
    return current;
}

} // namespace qh
