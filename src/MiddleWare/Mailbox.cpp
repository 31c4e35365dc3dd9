/*
 * Decides for each offered record whether this mailbox takes it: first by address or kind, then by
 * the receive-all flag or the filters, and last by the loop-back rule.
 */
#include "MiddleWare/Mailbox.h"

#include <algorithm>
#include <utility>

#include "MiddleWare/Vocabulario.h"

Mailbox::Mailbox(std::string name) : name_(std::move(name)) {
    // The signal starts at zero, so the host's first wait blocks until a post.
    signal_.Create(0, kSignalMax);
}

Mailbox::~Mailbox() = default;

bool Mailbox::Accepts(const Mailbox* sender, std::uint16_t origin, std::uint16_t destination,
                      std::uint16_t kind, std::uint16_t code) const {
    if (closed_.load(std::memory_order_relaxed)) return false;
    bool accepted = false;
    if (destination != 0) {
        // An addressed record is taken only when this host lists the id; ids_ must stay sorted for
        // the binary search.
        accepted = std::binary_search(ids_.begin(), ids_.end(), destination);
    } else if (kind == MSG_BROADCAST) {
        accepted = (flags_ & kBroadcastListener) != 0;
    } else if (kind == MSG_TRAP) {
        accepted = (flags_ & kTrapListener) != 0;
    } else {
        // A record with destination 0 of any other kind is accepted by every open mailbox.
        accepted = true;
    }
    if (!accepted) {
        if ((flags_ & kReceiveAll) != 0) {
            accepted = true;
        } else if ((flags_ & kFilterActive) != 0) {
            for (const FiltroDeMensagem& f : filters_) {
                if (f.Matches(origin, destination, kind, code)) {
                    accepted = true;
                    break;
                }
            }
        }
    }
    if (!accepted) return false;
    // A host does not hear its own messages, except notices of undeliverable requests and
    // messages that an object addresses to itself.
    if (sender == this && (flags_ & kLoopBack) == 0 && origin != ObjectId::APP_SYS_NOTICE &&
        destination != origin)
        return false;
    return true;
}
