#pragma once
// The local parameter store: the one store task "HD" over the site INI file, created on first use
// and published for the static operations. Keys 0x4000-0x7FFF of every application live here.

#include <cstdint>

#include "Firmware/HDIndex.h"

class HD final : public HDIndex {
public:
    // The store, created (and started) on first use.
    static HD& Instance();
    // Stops and deletes the store; its queued requests are dropped without answer.
    static void Destroy();
    static bool Exists();

    // Queue a request on the store; 0 when there is none or it refuses.
    static int Clear(std::uint16_t app, std::uint16_t key, std::uint16_t replyTo);
    static int Read(std::uint16_t app, std::uint16_t key, std::uint16_t replyTo);
    static int Write(std::uint16_t app, std::uint16_t key, const std::uint16_t* data,
                     std::uint16_t words, std::uint16_t replyTo);

    ~HD() override;

private:
    HD();
};
