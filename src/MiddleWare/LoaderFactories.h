#pragma once
// How a loader creates the object of one type of its stored application list: a registry that
// each subsystem fills in for the types it provides, keyed by the loader's object id and the
// type. A type without a factory creates nothing.

#include <cstdint>
#include <functional>
#include <memory>

class Objeto;
class Router;

class LoaderFactories {
public:
    // Creates the object with the pair's id on the router the loader chose; null when it cannot.
    using Factory = std::function<std::unique_ptr<Objeto>(Router& host, std::uint16_t id)>;

    // Adds or replaces the factory of `type` for the loader `loaderId`.
    static void Register(std::uint16_t loaderId, std::uint16_t type, Factory factory);
    static void Unregister(std::uint16_t loaderId, std::uint16_t type);
    static bool Has(std::uint16_t loaderId, std::uint16_t type);
    // Runs the factory; null when there is none.
    static std::unique_ptr<Objeto> Create(std::uint16_t loaderId, std::uint16_t type, Router& host,
                                          std::uint16_t id);
};
