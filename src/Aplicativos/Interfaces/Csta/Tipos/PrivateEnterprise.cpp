/*
 * Shares the enterprise arc and builds the manufacturer identifier text from it.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateEnterprise.h"

std::atomic<std::uint32_t> PrivateEnterprise::arc_{PrivateEnterprise::kDefaultArc};

// Rebuilt on each call, e.g. "iso.3.6.1.4.1.500" with the default arc.
std::string PrivateEnterprise::ManufacturerOid() {
    return "iso.3.6.1.4.1." + std::to_string(Arc());
}
