#include "UpdateTrust.h"

namespace online {

UpdateTrust ConfiguredUpdateTrust()
{
    UpdateTrust trust;
    trust.publicKeys = QString::fromLatin1(NORVALE_UPDATE_KEYS).split(u',', Qt::SkipEmptyParts);
    return trust;
}

}  // namespace online
