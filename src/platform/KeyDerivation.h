#pragma once

#include <QByteArray>

namespace platform {

// PBKDF2 (RFC 8018) over HMAC-SHA1 and HMAC-SHA256 with OpenSSL's hashes. The database files'
// cipher keys use the SHA-1 form with the cipher's parameters (each round hashes with the key's
// padded blocks prepared once); stored program and supervisor passwords use the SHA-256 form. Both
// give length bytes; they throw std::runtime_error only when the library cannot run (out of
// memory).
QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations,
                      int length);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length);

} // namespace platform
