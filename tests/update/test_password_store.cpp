/*
 * Checks that the download password lives in the secret store and not in the settings file. Each
 * test works on temporary settings, saves or restores credentials, and then looks at both sides:
 * the raw text of the settings file and the entry in the store. The store's entries outlast a
 * test, so init clears them before each one.
 */
#include "base/SettingsStore.h"
#include "tests/common/TestSupport.h"
#include "update/PasswordStore.h"

#include <QFile>
#include <QTest>

using namespace qh::update;

namespace {
// Syncs first, so that values still held in memory are in the file when it is read.
QByteArray FileText(const QString& path) {
    qh::Settings().Sync();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class PasswordStoreTest : public QObject {
    Q_OBJECT
    const SecretStore store{QStringLiteral("quendelhorn-tool-test")};

private slots:
    // Tries a real write, since only that shows whether a store answers; without one the test is
    // skipped, not failed.
    void init() {
        const SecretStore::Answer probe = store.Write(QStringLiteral("probe"), QStringLiteral("x"));
        if (probe.status != SecretStore::Status::Ok)
            QSKIP(qPrintable("no secret service answers here (" + probe.error +
                             "); run under a session bus with an unlocked keyring"));
        store.Remove(QStringLiteral("probe"));
        // A password left by an earlier test or run would otherwise be found by
        // RestoreCredentials.
        store.Remove(PasswordValue);
    }

    void storedPasswordNeverInSettings() {
        qh::test::TempSettings settings;
        QStringList notes;
        QVERIFY(SaveCredentials(store, {QStringLiteral("tester"), QStringLiteral("Pw-4711-secret")}, notes));
        QVERIFY(notes.isEmpty());
        const QByteArray text = FileText(settings.Path());
        // Shows that the file was really read: an empty text would lack the password too.
        QVERIFY(text.contains("tester"));
        QVERIFY(!text.contains("Pw-4711-secret"));
        const HttpCredentials back = RestoreCredentials(store, notes);
        QCOMPARE(back.user, QStringLiteral("tester"));
        QCOMPARE(back.password, QStringLiteral("Pw-4711-secret"));
        QVERIFY(notes.isEmpty());
        // An empty password removes the stored one.
        QVERIFY(SaveCredentials(store, {QStringLiteral("tester"), QString()}, notes));
        QCOMPARE(store.Read(PasswordValue).status, SecretStore::Status::NotFound);
    }

    void plainPasswordMigrated() {
        qh::test::TempSettings settings;
        // Sets up the old state by hand, with the password in plain text beside the user's name.
        qh::Settings().SetString(QStringLiteral("Update"), UserNameValue, QStringLiteral("tester"));
        qh::Settings().SetString(QStringLiteral("Update"), PasswordValue,
                                 QStringLiteral("Plain-0815-secret"));
        qh::Settings().Sync();
        QVERIFY(FileText(settings.Path()).contains("Plain-0815-secret"));
        QStringList notes;
        // Restoring does the move itself: it returns the password, puts it into the store and
        // deletes the plain value.
        const HttpCredentials c = RestoreCredentials(store, notes);
        QCOMPARE(c.password, QStringLiteral("Plain-0815-secret"));
        QVERIFY(notes.isEmpty());
        QVERIFY(!FileText(settings.Path()).contains("Plain-0815-secret"));
        QVERIFY(!qh::Settings().Contains(QStringLiteral("Update"), PasswordValue));
        QCOMPARE(store.Read(PasswordValue).text, QStringLiteral("Plain-0815-secret"));
        // The next start finds it in the store.
        QCOMPARE(RestoreCredentials(store, notes).password, QStringLiteral("Plain-0815-secret"));
    }
};

QTEST_GUILESS_MAIN(PasswordStoreTest)
#include "test_password_store.moc"
