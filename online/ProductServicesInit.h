#pragma once
// What this program hands the product services at start: its names and numbers, and the
// addresses and keys from the settings (ServiceSettings).
#include "IProductServices.h"

namespace online {

ProductServicesInit StandardProductServicesInit();

}  // namespace online
