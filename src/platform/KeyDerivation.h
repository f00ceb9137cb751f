#pragma once

#include <QByteArray>

namespace platform {

// PBKDF2 (RFC 8018) over HMAC-SHA1 and HMAC-SHA256 with OpenSSL's hashes. The database files'
// cipher keys use the SHA-1 form with the cipher's parameters (each round hashes with the key's
// padded blocks prepared once); stored program and supervisor passwords use the SHA-256 form. Both
// give length bytes; they throw std::runtime_error only when the library cannot run (out of
// memory).
// How the blocks of a PBKDF2-HMAC-SHA1 key (20 bytes each) are derived: one after the other on the
// calling thread, or each on a thread of its own, which gives the same key in a fraction of the
// wait when cores are idle.
enum class KeyBlocks { OneAfterAnother, SideBySide };
QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations,
                      int length, KeyBlocks blocks = KeyBlocks::OneAfterAnother);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length);

} // namespace platform
