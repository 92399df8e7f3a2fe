/*
 * Checks how the language of the interface is found from the locale variables, the stored setting
 * and the command line. The rules for the variables are tested through a lookup function passed
 * in, so the process's own environment plays no part there. The order of the three sources is
 * tested with the real LC_ALL and a temporary settings store.
 */
#include "base/Language.h"
#include "base/SettingsStore.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QMap>
#include <QTest>

using qh::UiLanguage;

// Lets QVariant carry the enum, which the addColumn and QFETCH calls below rely on.
Q_DECLARE_METATYPE(UiLanguage)

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void SystemLanguageFollowsGettext_data() {
        QTest::addColumn<QString>("env"); // NAME=value, separated by spaces
        QTest::addColumn<UiLanguage>("expected");
        QTest::newRow("nothing set") << "" << UiLanguage::German;
        QTest::newRow("C") << "LANG=C" << UiLanguage::German;
        QTest::newRow("POSIX") << "LANG=POSIX" << UiLanguage::German;
        QTest::newRow("C.UTF-8") << "LANG=C.UTF-8" << UiLanguage::German;
        QTest::newRow("German") << "LANG=de_DE.UTF-8" << UiLanguage::German;
        QTest::newRow("Swiss German") << "LANG=de_CH" << UiLanguage::German;
        QTest::newRow("English") << "LANG=en_US.UTF-8" << UiLanguage::English;
        QTest::newRow("French") << "LANG=fr_FR.UTF-8" << UiLanguage::English;
        QTest::newRow("LC_MESSAGES over LANG")
            << "LANG=de_DE.UTF-8 LC_MESSAGES=en_GB.UTF-8" << UiLanguage::English;
        QTest::newRow("LC_ALL over both")
            << "LANG=en_US LC_MESSAGES=en_US LC_ALL=de_AT.UTF-8" << UiLanguage::German;
        QTest::newRow("LANGUAGE over the locale")
            << "LANG=de_DE.UTF-8 LANGUAGE=en_GB:de" << UiLanguage::English;
        QTest::newRow("LANGUAGE's first entry counts")
            << "LANG=en_US.UTF-8 LANGUAGE=de:en" << UiLanguage::German;
        QTest::newRow("LANGUAGE ignored under C") << "LC_ALL=C LANGUAGE=en_US" << UiLanguage::German;
        QTest::newRow("LANGUAGE ignored without locale") << "LANGUAGE=en_US" << UiLanguage::German;
    }
    void SystemLanguageFollowsGettext() {
        QFETCH(QString, env);
        QFETCH(UiLanguage, expected);
        QMap<QByteArray, QByteArray> vars;
        // Empty parts are skipped, so each pair has the form NAME=value and parts[1] exists.
        for (const QString& pair : env.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const auto parts = pair.split(QLatin1Char('='));
            vars[parts[0].toLatin1()] = parts[1].toLatin1();
        }
        // For a variable the row doesn't name, the map returns an empty QByteArray, which stands
        // for unset.
        QCOMPARE(qh::SystemLanguage([&](const char* name) { return vars.value(name); }), expected);
    }

    // --language before the stored choice before the system's; a wrong value is an error.
    void ChoiceOrder() {
        qh::test::TempSettings settings;
        // English as the system's language differs from the German used under C, so an answer
        // taken from the system can be told apart.
        qputenv("LC_ALL", "en_US.UTF-8");
        QString problem;
        QCOMPARE(qh::ChooseLanguage({}, &problem), UiLanguage::English);
        // A stored "fr" is not an error: the choice falls through to the system's language.
        for (const char* stored : {"system", "", "fr"}) {
            qh::Settings().SetString(QStringLiteral("Setup"), QStringLiteral("Language"),
                                     QString::fromLatin1(stored));
            QCOMPARE(qh::ChooseLanguage({}, &problem), UiLanguage::English);
        }
        qh::Settings().SetString(QStringLiteral("Setup"), QStringLiteral("Language"), QStringLiteral("de"));
        QCOMPARE(qh::ChooseLanguage({}, &problem), UiLanguage::German);
        // Upper case is accepted, and the option beats the stored "de".
        QCOMPARE(qh::ChooseLanguage(QStringLiteral("EN"), &problem), UiLanguage::English);
        QVERIFY(problem.isEmpty());
        // The same "fr" that was passed over in the settings is refused as an option: no language
        // comes back, and the message quotes the value.
        QCOMPARE(qh::ChooseLanguage(QStringLiteral("fr"), &problem), std::nullopt);
        QVERIFY2(problem.contains(QLatin1String("'fr'")), qPrintable(problem));
        // The environment belongs to the whole process, so en_US must not stay behind for later
        // tests.
        qputenv("LC_ALL", "C.UTF-8");
    }

    void OptionValueForms() {
        const QString o = QStringLiteral("--language");
        QCOMPARE(qh::OptionValue({QStringLiteral("x"), o, QStringLiteral("en")}, o), QStringLiteral("en"));
        QCOMPARE(qh::OptionValue({QStringLiteral("--language=de")}, o), QStringLiteral("de"));
        // A longer option that merely begins with the name must not match.
        QCOMPARE(qh::OptionValue({QStringLiteral("--languages"), QStringLiteral("en")}, o), QString());
        // As the last argument the option has no value to take; the answer is empty.
        QCOMPARE(qh::OptionValue({o}, o), QString());
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
