#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qh {

// The program speaks German (its own texts) or English (the translation).
enum class UiLanguage { German, English };

// [Setup] Language: "system" (the default), "de" or "en".
inline constexpr const char* LanguageKey = "Language";

// "de" or "en" (any case); anything else is no language of ours.
std::optional<UiLanguage> ParseLanguage(const QString& name);

// The system's language as gettext finds it: the locale from LC_ALL, LC_MESSAGES or
// LANG (the first that is set); under C, POSIX or none at all German; otherwise the
// first entry of LANGUAGE, if any, else the locale. German for de*, English for
// every other language.
using EnvReader = std::function<QByteArray(const char*)>;
UiLanguage SystemLanguage(const EnvReader& env);
UiLanguage SystemLanguage();

// The value of an option given as "--name VALUE" or "--name=VALUE"; empty when absent.
// The language is chosen before the command line is parsed, so that its help is in it.
QString OptionValue(const QStringList& args, const QString& option);

// The --language value if given, else [Setup] Language, else the system's. A given
// value that names no language is an error: nullopt, and *problem says why.
std::optional<UiLanguage> ChooseLanguage(const QString& given, QString* problem);

// Installs the translators of the language into the running application: ours for
// English, Qt's own German for German (standard buttons, file dialogs), in place of
// those of an earlier call. Texts built before keep their language.
void InstallTranslators(UiLanguage language);
UiLanguage CurrentLanguage();

} // namespace qh
