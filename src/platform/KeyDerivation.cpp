#include "platform/KeyDerivation.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace platform {
namespace {

QByteArray pbkdf2(const EVP_MD* digest, const QByteArray& password, const QByteArray& salt,
                  int iterations, int length)
{
    QByteArray out(length, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, digest, length,
                                     reinterpret_cast<unsigned char*>(out.data()));
    if (ok != 1)
        throw std::runtime_error("PBKDF2 key derivation failed");
    return out;
}

} // namespace

QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations,
                      int length)
{
    return pbkdf2(EVP_sha1(), password, salt, iterations, length);
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length)
{
    return pbkdf2(EVP_sha256(), password, salt, iterations, length);
}

} // namespace platform
