/*
 * Checks an Ed25519 signature over the release description with OpenSSL's one-shot digest-verify
 * calls. VerifyReleaseSignature decodes the base64 signature once, then tries each configured
 * public key in turn and succeeds at the first one that verifies. Keys that are not valid base64
 * of 32 bytes are skipped. Verify owns its OpenSSL key and context through unique_ptr deleters.
 */
#include "ReleaseSignature.h"

#include <memory>
#include <openssl/evp.h>

namespace tovup {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

bool Verify(const QByteArray& document, const QByteArray& signature, const QByteArray& rawKey)
{
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(rawKey.constData()), size_t(rawKey.size())));
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest argument is null and the whole document goes
    // to EVP_DigestVerify in one call.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 counts as valid; 0 and negative error codes both count as rejection.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(document.constData()),
                            size_t(document.size())) == 1;
}

}  // namespace

bool VerifyReleaseSignature(const QByteArray& document, const QByteArray& signatureText, const QStringList& publicKeys,
                            QString& error)
{
    if (publicKeys.isEmpty()) {
        error = QStringLiteral("this build has no public key to check releases with (NORVALE_UPDATE_KEYS)");
        return false;
    }
    // Base64 as the openssl command writes it: line breaks and surrounding blanks are allowed.
    QByteArray compact = signatureText;
    // Only line breaks are removed inside the text, and trimmed then drops the surrounding blanks,
    // so a space inside still makes decoding fail.
    compact.replace('\n', QByteArray()).replace('\r', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(compact.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kSignatureBytes) {
        error = QStringLiteral("update.json.sig is not the base64 of a %1-byte Ed25519 signature").arg(kSignatureBytes);
        return false;
    }
    // A signature that matches any one key is accepted; with two keys configured, a signature by
    // either of them passes.
    for (const QString& text : publicKeys) {
        const auto key =
            QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (key && key.decoded.size() == kKeyBytes && Verify(document, decoded.decoded, key.decoded))
            return true;
    }
    error = QStringLiteral("the signature of update.json matches none of the %1 public key(s) of this build")
                .arg(publicKeys.size());
    return false;
}

}  // namespace tovup
