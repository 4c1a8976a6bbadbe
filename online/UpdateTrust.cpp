/*
 * Splits the build's comma-separated key list, dropping empty entries, and reads the CA bundle
 * text as UTF-8.
 */
#include "UpdateTrust.h"

namespace online {

UpdateTrust ConfiguredUpdateTrust()
{
    UpdateTrust trust;
    trust.publicKeys = QString::fromLatin1(NORVALE_UPDATE_KEYS).split(u',', Qt::SkipEmptyParts);
    trust.caBundle = QString::fromUtf8(NORVALE_UPDATE_CA_BUNDLE);
    return trust;
}

}  // namespace online
