/*
 * Turns QtKeychain's asynchronous jobs into plain calls and decides where the HTTP user name and
 * password are kept. Read, Write and Remove each put a job on the stack and hand it to Run, which
 * waits for its answer. RestoreCredentials and SaveCredentials build on them: the user name goes
 * to the settings, the password to the store, and a plain password leaves the settings only after
 * the store has answered Ok.
 */
#include "update/PasswordStore.h"

#include "base/SettingsStore.h"
#include "update/UpdateSettings.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace qh::update {

namespace {

// The job belongs to the caller's stack, so it must not delete itself; Read still takes its text
// after this returns. A timeout leaves the answer at its default status, Unavailable.
SecretStore::Answer Run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(SecretStoreTimeoutMs, &loop, &QEventLoop::quit);
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done] { done = true; });
    job.start();
    // A job that finishes inside start() has already called quit(), which does nothing to a loop
    // not yet running; exec() would then sit out the whole timeout.
    if (!done) loop.exec();
    SecretStore::Answer a;
    if (!done) {
        a.error = QStringLiteral("no answer from the secret store");
        return a;
    }
    switch (job.error()) {
    case QKeychain::NoError:
        a.status = SecretStore::Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        a.status = SecretStore::Status::NotFound;
        break;
    default:
        a.status = SecretStore::Status::Unavailable;
        a.error = job.errorString();
    }
    return a;
}

QString Unavailable(const SecretStore::Answer& a) {
    return QStringLiteral("No secret store available (%1): the HTTP password is not kept.").arg(a.error);
}

} // namespace

SecretStore::Answer SecretStore::Read(const QString& key) const {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    Answer a = Run(job);
    if (a.status == Status::Ok) a.text = job.textData();
    return a;
}

SecretStore::Answer SecretStore::Write(const QString& key, const QString& value) const {
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(value);
    return Run(job);
}

SecretStore::Answer SecretStore::Remove(const QString& key) const {
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    return Run(job);
}

HttpCredentials RestoreCredentials(const SecretStore& store, QStringList& notes) {
    HttpCredentials c;
    c.user = Settings().String(SettingsSubkey, UserNameValue);
    // A plain password takes precedence over the stored one, and is moved even when the user name
    // is empty.
    if (Settings().Contains(SettingsSubkey, PasswordValue)) {
        c.password = Settings().String(SettingsSubkey, PasswordValue);
        const SecretStore::Answer w = store.Write(PasswordValue, c.password);
        if (w.status == SecretStore::Status::Ok) {
            Settings().Remove(SettingsSubkey, PasswordValue);
            Settings().Sync();
        } else {
            // The plain value stays where the user put it; nothing new is written.
            notes << Unavailable(w);
        }
        return c;
    }
    // Without a user name the store is not asked, so it has no cause to prompt for unlocking.
    if (c.user.isEmpty()) return c;
    const SecretStore::Answer r = store.Read(PasswordValue);
    if (r.status == SecretStore::Status::Ok)
        c.password = r.text;
    else if (r.status == SecretStore::Status::Unavailable)
        notes << Unavailable(r);
    return c;
}

bool SaveCredentials(const SecretStore& store, const HttpCredentials& c, QStringList& notes) {
    Settings().SetString(SettingsSubkey, UserNameValue, c.user);
    Settings().Sync();
    const SecretStore::Answer a =
        c.password.isEmpty() ? store.Remove(PasswordValue) : store.Write(PasswordValue, c.password);
    if (a.status == SecretStore::Status::Unavailable) {
        // With no password to keep, an unreachable store loses nothing.
        if (c.password.isEmpty()) return true;
        notes << Unavailable(a);
        return false;
    }
    // RestoreCredentials would prefer a plain value left here to the one just stored.
    if (a.status == SecretStore::Status::Ok && Settings().Contains(SettingsSubkey, PasswordValue)) {
        Settings().Remove(SettingsSubkey, PasswordValue);
        Settings().Sync();
    }
    return true;
}

} // namespace qh::update
