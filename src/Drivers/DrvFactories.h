#pragma once
// Adds the driver loader's types that this layer provides to the factory registry: the clock
// application (300), the bridge servers (400, 402, 404) and the bridge status application
// (405). All of them live on the driver loader's client router.

class DrvFactories {
public:
    static void RegisterAll();
    static void UnregisterAll();
};
