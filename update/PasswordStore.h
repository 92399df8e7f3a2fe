#pragma once
#include <QString>
#include <QStringList>

namespace qh::update {

inline const QString SecretService = QStringLiteral("quendelhorn-tool");
inline const QString UserNameValue = QStringLiteral("HttpCli1_Username");
inline const QString PasswordValue = QStringLiteral("HttpCli1_Password");
// The platform store may ask the user to unlock it; wait that long at most.
inline constexpr int SecretStoreTimeoutMs = 120000;

// The platform's per-user secret store (Windows credential store, macOS keychain,
// Secret Service) through QtKeychain, without its plain-text fallback.
class SecretStore {
public:
    explicit SecretStore(QString service = SecretService) : service(std::move(service)) {}
    enum class Status { Ok, NotFound, Unavailable };
    struct Answer {
        Status status = Status::Unavailable;
        QString text;
        QString error;
    };
    Answer Read(const QString& key) const;
    Answer Write(const QString& key, const QString& value) const;
    Answer Remove(const QString& key) const;

private:
    QString service;
};

struct HttpCredentials {
    QString user;
    QString password;
};

// The user name comes from the settings (subkey "Update"), the password from the
// secret store. A plain password left in the settings is used, moved into the
// store and removed from the settings. notes receives what the user should know.
HttpCredentials RestoreCredentials(const SecretStore& store, QStringList& notes);
// Stores the user name in the settings and the password in the secret store
// (an empty password removes the stored one). False when the password could not be kept.
bool SaveCredentials(const SecretStore& store, const HttpCredentials& c, QStringList& notes);

} // namespace qh::update
