/*
 * Test doubles for the program's services: each records what it is asked and answers from preset
 * lists. The file also holds the test publisher's signing key and makes signed rows for update
 * descriptions. ScopedTestServices puts the seven doubles and the publisher's public key into
 * services() for its lifetime, then restores the previous set.
 */
#include "support/TestServices.h"

namespace vornic {

void RecordingMessageBoxes::inform(const QString& text) {
    shown.append({MessageKind::Information, text});
}

void RecordingMessageBoxes::reportError(const QString& text) {
    shown.append({MessageKind::Error, text});
}

bool RecordingMessageBoxes::ask(const QString& text) {
    shown.append({MessageKind::Question, text});
    return answers.isEmpty() ? true : answers.takeFirst();
}

QStringList RecordingMessageBoxes::texts() const {
    QStringList result;
    for (const ShownMessage& message : shown)
        result.append(message.text);
    return result;
}

QString PresetFileDialogs::saveFileName(const QString& filter, const QString& initialName,
                                        const QString& defaultExtension) {
    calls.append({filter, initialName, defaultExtension});
    return names.isEmpty() ? QString() : names.takeFirst();
}

const UpdateKeyPair& testPublisher() {
    // Made once per process, so rows signed by default and ScopedTestServices' trusted key always
    // match.
    static const UpdateKeyPair publisher = makeUpdateKeyPair();
    return publisher;
}

QString signedUpdateRow(const QString& version, const QString& put, const QByteArray& file,
                        const UpdateKeyPair& publisher) {
    const QString size = QString::number(file.size());
    const QString hash = QString::fromLatin1(updateFileHash(file));
    // The seal covers the raw version, name, decimal byte count and file hash. Only the row's
    // attributes are HTML-escaped, so a name with quotes still signs its unescaped text.
    const QByteArray signature = signUpdate(publisher.privateKey, updateSignedText(version, put, size, hash));
    return QStringLiteral("<row Version=\"%1\" Put=\"%2\" Size=\"%3\" SHA256=\"%4\" Key=\"%5\" Signature=\"%6\"/>")
        .arg(version.toHtmlEscaped(), put.toHtmlEscaped(), size, hash,
             QString::fromLatin1(publisher.publicKey.toBase64()), QString::fromLatin1(signature.toBase64()));
}

std::optional<QString> MemoryKeyring::password(const QString& key) {
    const auto kept = passwords.constFind(key);
    return kept == passwords.constEnd() ? std::nullopt : std::optional<QString>(*kept);
}

std::optional<QString> MemoryKeyring::keepPassword(const QString& key, const QString& password) {
    // When a refusal is set it is returned and nothing is stored, so a later password() for the
    // key finds none.
    if (refusal)
        return refusal;
    passwords.insert(key, password);
    return std::nullopt;
}

void MemoryKeyring::forgetPassword(const QString& key) {
    passwords.remove(key);
}

std::optional<LoginAnswer> PresetLoginPrompt::ask(const LoginRequest& request) {
    requests.append(request);
    if (answers.isEmpty())
        return std::nullopt;
    return answers.takeFirst();
}

// previous_ is copied before the doubles are put in, and the destructor copies it back, so nested
// scopes unwind in reverse order.
ScopedTestServices::ScopedTestServices() : previous_(services()) {
    services() = Services{&messages, &files, &clock, &shell, &process, &keyring, &login, {testPublisher().publicKey}};
}

ScopedTestServices::~ScopedTestServices() {
    services() = previous_;
}

} // namespace vornic
