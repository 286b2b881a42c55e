#pragma once

// SHA-256 of the received files through libcrypto, which uses the
// processor's hash instructions: Qt's own hash ran at a fraction of that
// speed and was most of the server's time while uploads came in.

#include <QByteArray>
#include <QByteArrayView>

#include <openssl/evp.h>

namespace labserver {

class Sha256 {
public:
    Sha256() : m_ctx(EVP_MD_CTX_new()) { reset(); }
    ~Sha256() { EVP_MD_CTX_free(m_ctx); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void reset() { EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr); }
    void addData(QByteArrayView data) { EVP_DigestUpdate(m_ctx, data.data(), size_t(data.size())); }
    // The digest of what was added; the hash starts over afterwards.
    QByteArray result()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_ctx, digest, &length);
        reset();
        return QByteArray(reinterpret_cast<const char*>(digest), int(length));
    }

private:
    EVP_MD_CTX* m_ctx;
};

} // namespace labserver
