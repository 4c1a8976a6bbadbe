#pragma once
// Access to the product services. The component is loaded from the program folder on first use
// and kept for the whole process; without it every operation gives empty text or false.
#include "IProductServices.h"

namespace online {

IProductServices& ProductServices();
// True when the component was found and loaded.
bool ProductServicesLoaded();
// Replaces the services for the whole process (tests); null goes back to the loaded ones.
void SetProductServices(IProductServices* services);

// The component at that path, or null when it cannot be loaded (it then stays unloaded).
IProductServices* LoadProductServices(const QString& libraryPath);
// The stand-in used when the component is missing: empty texts, false, nothing sent.
IProductServices& NullProductServices();

}  // namespace online
