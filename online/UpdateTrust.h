#pragma once
// What an update is checked against: the Ed25519 public keys that sign releases (base64 of the
// 32 raw bytes; several, so keys can rotate) and the CA bundle for the update server (empty: the
// system store). The program and TovUp take them from the build (NORVALE_UPDATE_KEYS,
// NORVALE_UPDATE_CA_BUNDLE); a build without keys offers no update. Test programs link another definition of this function.
#include <QString>
#include <QStringList>

namespace online {

struct UpdateTrust {
    QStringList publicKeys;
    QString caBundle;
};

UpdateTrust ConfiguredUpdateTrust();

}  // namespace online
