#pragma once
// The signature of a release description: Ed25519 over the document's exact bytes, base64 in
// update.json.sig, checked with OpenSSL against the public keys of the build (base64 of the 32
// raw bytes each). Any one key may have signed it, so keys can rotate.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tovup {

// True when one of `publicKeys` signed `document`; otherwise false with the reason in `error`.
bool VerifyReleaseSignature(const QByteArray& document, const QByteArray& signatureText, const QStringList& publicKeys,
                            QString& error);

}  // namespace tovup
