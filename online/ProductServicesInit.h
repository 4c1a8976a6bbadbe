#pragma once
// What this program hands the product services at start: its names and numbers, and the
// addresses and keys from the settings (ServiceSettings).
#include "IProductServices.h"
#include "Version.h"

namespace online {

// This program's version in the form the services compare ("366" for 3.6.6).
inline constexpr const char* kVersionNumber = shell::kVersionNumber;

ProductServicesInit StandardProductServicesInit();

}  // namespace online
