// The low-level SHA-1 calls are deprecated in OpenSSL 3 but kept: they are the only way to reuse a
// hashed key block, which the file-key derivation below depends on for its speed.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/KeyDerivation.h"

#include "platform/Workers.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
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

// HMAC-SHA1 with the key's inner and outer blocks hashed once: each further message costs two
// compressions and nothing else. OpenSSL 3's own PBKDF2 sets the HMAC up again through its
// provider on each of the tens of thousands of rounds, which makes it about twice as slow and
// slower still when several threads derive at once.
class HmacSha1 {
public:
    explicit HmacSha1(const QByteArray& key)
    {
        unsigned char block[SHA_CBLOCK] = {};
        if (key.size() > SHA_CBLOCK)
            SHA1(reinterpret_cast<const unsigned char*>(key.constData()),
                 static_cast<size_t>(key.size()), block);
        else
            std::memcpy(block, key.constData(), static_cast<size_t>(key.size()));
        unsigned char pad[SHA_CBLOCK];
        for (int i = 0; i < SHA_CBLOCK; ++i)
            pad[i] = block[i] ^ 0x36;
        SHA1_Init(&m_inner);
        SHA1_Update(&m_inner, pad, sizeof pad);
        for (int i = 0; i < SHA_CBLOCK; ++i)
            pad[i] = block[i] ^ 0x5c;
        SHA1_Init(&m_outer);
        SHA1_Update(&m_outer, pad, sizeof pad);
        OPENSSL_cleanse(block, sizeof block);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    ~HmacSha1()
    {
        OPENSSL_cleanse(&m_inner, sizeof m_inner);
        OPENSSL_cleanse(&m_outer, sizeof m_outer);
    }
    HmacSha1(const HmacSha1&) = delete;
    HmacSha1& operator=(const HmacSha1&) = delete;

    // mac = HMAC(key, first || second).
    void mac(const unsigned char* first, size_t firstSize, const unsigned char* second,
             size_t secondSize, unsigned char (&out)[SHA_DIGEST_LENGTH]) const
    {
        SHA_CTX ctx = m_inner;
        SHA1_Update(&ctx, first, firstSize);
        if (secondSize)
            SHA1_Update(&ctx, second, secondSize);
        SHA1_Final(out, &ctx);
        ctx = m_outer;
        SHA1_Update(&ctx, out, SHA_DIGEST_LENGTH);
        SHA1_Final(out, &ctx);
        OPENSSL_cleanse(&ctx, sizeof ctx);
    }

private:
    SHA_CTX m_inner;
    SHA_CTX m_outer;
};

} // namespace

namespace {

// Block number block (from 1) of the derived key: its first take bytes into out.
void deriveBlock(const HmacSha1& hmac, const QByteArray& salt, quint32 block, int iterations,
                 unsigned char* out, size_t take)
{
    const unsigned char index[4] = {
        static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
        static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
    unsigned char u[SHA_DIGEST_LENGTH];
    hmac.mac(reinterpret_cast<const unsigned char*>(salt.constData()),
             static_cast<size_t>(salt.size()), index, sizeof index, u);
    unsigned char t[SHA_DIGEST_LENGTH];
    std::memcpy(t, u, sizeof t);
    for (int round = 1; round < iterations; ++round) {
        hmac.mac(u, sizeof u, nullptr, 0, u);
        for (int i = 0; i < SHA_DIGEST_LENGTH; ++i)
            t[i] ^= u[i];
    }
    std::memcpy(out, t, take);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
}

} // namespace

QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations,
                      int length, KeyBlocks blocks)
{
    if (iterations < 1 || length < 0)
        throw std::runtime_error("PBKDF2 key derivation failed");
    const HmacSha1 hmac(password);
    QByteArray out(length, '\0');
    const qsizetype count = (length + SHA_DIGEST_LENGTH - 1) / SHA_DIGEST_LENGTH;
    const auto one = [&](qsizetype i) {
        const int done = static_cast<int>(i) * SHA_DIGEST_LENGTH;
        deriveBlock(hmac, salt, static_cast<quint32>(i + 1), iterations,
                    reinterpret_cast<unsigned char*>(out.data()) + done,
                    static_cast<size_t>(std::min(SHA_DIGEST_LENGTH, length - done)));
    };
    // The blocks depend on nothing but the password, the salt and their number.
    runOnWorkers(count, blocks == KeyBlocks::SideBySide ? static_cast<int>(count) : 1, one);
    return out;
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length)
{
    return pbkdf2(EVP_sha256(), password, salt, iterations, length);
}

} // namespace platform
