/*
 * Keeps a message's bindings in a list in which each binding owns the next one through its next
 * pointer, and moves the list to and from BER.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpVarBindList.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

SnmpVarBindList::SnmpVarBindList() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

SnmpVarBind& SnmpVarBindList::PushFront(std::unique_ptr<SnmpVarBind> binding) {
    binding->next = std::move(head_);
    head_ = std::move(binding);
    ++count_;
    return *head_;
}

// Walks the whole list, so each call costs one step per binding already held.
SnmpVarBind& SnmpVarBindList::PushBack(std::unique_ptr<SnmpVarBind> binding) {
    std::unique_ptr<SnmpVarBind>* slot = &head_;
    while (*slot != nullptr)
        slot = &(*slot)->next;
    *slot = std::move(binding);
    ++count_;
    return **slot;
}

void SnmpVarBindList::Clear() {
    // Resetting the head lets SnmpVarBind's destructor unlink the rest one by one.
    head_.reset();
    count_ = 0;
}

SnmpVarBind* SnmpVarBindList::AtMessagePosition(std::uint32_t position) const {
    if (position == 0 || position > count_) return nullptr;
    SnmpVarBind* b = head_.get();
    // The head is the message's last binding, so the walk takes count_ - position steps: with
    // three bindings, position 1 takes two steps and lands on the tail.
    for (std::uint32_t i = count_; i > position && b != nullptr; --i)
        b = b->next.get();
    return b;
}

void Encode(BER_Buffer& buffer, const SnmpVarBindList& value) {
    const std::uint32_t mark = buffer.Size();
    for (const SnmpVarBind* b = value.Head(); b != nullptr; b = b->next.get())
        Encode(buffer, *b);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}

void Decode(SnmpVarBindList& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    value.Clear();
    BER_SequenceReader reader;
    reader.Begin(buffer);
    while (!reader.AtEnd()) {
        auto binding = std::make_unique<SnmpVarBind>();
        Decode(*binding, buffer);
        value.PushFront(std::move(binding));
    }
}
