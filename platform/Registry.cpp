// The registry factory: the platform's own store until a test installs another.
#include "platform/Registry.h"

namespace {

RegistryFactory& CurrentFactory() {
    static RegistryFactory factory = CreatePlatformRegistry;
    return factory;
}

}  // namespace

std::unique_ptr<Registry> CreateRegistry(RootKey root, uint32_t access) {
    return CurrentFactory()(root, access);
}

RegistryFactory SetRegistryFactory(RegistryFactory factory) {
    RegistryFactory previous = CurrentFactory();
    CurrentFactory() = std::move(factory);
    return previous;
}
