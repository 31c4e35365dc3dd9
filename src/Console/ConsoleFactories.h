#pragma once
// Fills the loaders' factory tables with the types this console provides. Each subsystem adds
// its own types here as it comes; a type without a factory creates nothing.

class ConsoleFactories {
public:
    static void RegisterAll();
};
