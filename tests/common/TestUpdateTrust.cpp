// The test programs' update trust: keys and CA bundle made by the tests, handed over in the
// environment (NORVALE_TEST_UPDATE_KEYS, comma-separated; NORVALE_TEST_CA_BUNDLE). Only test
// programs link this definition; the program and the installed TovUp take their keys from the build.
#include "UpdateTrust.h"

namespace online {

UpdateTrust ConfiguredUpdateTrust()
{
    UpdateTrust trust;
    trust.publicKeys = qEnvironmentVariable("NORVALE_TEST_UPDATE_KEYS").split(u',', Qt::SkipEmptyParts);
    trust.caBundle = qEnvironmentVariable("NORVALE_TEST_CA_BUNDLE");
    return trust;
}

}  // namespace online
