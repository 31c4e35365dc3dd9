#pragma once
// VarBindList ::= SEQUENCE OF VarBind, kept as a singly linked list whose head is the message's
// LAST binding: decoding puts each binding it reads at the head, and encoding walks from the head
// writing backwards, so the bindings leave in the order in which they arrived.

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Snmp/SnmpVarBind.h"

class SnmpVarBindList : public BER_Type {
public:
    SnmpVarBindList();

    SnmpVarBind* Head() const { return head_.get(); }
    std::uint32_t Count() const { return count_; }
    // Puts a binding at the head (it becomes the last one of the message).
    SnmpVarBind& PushFront(std::unique_ptr<SnmpVarBind> binding);
    // Appends a binding at the tail (it becomes the first one of the message).
    SnmpVarBind& PushBack(std::unique_ptr<SnmpVarBind> binding);
    void Clear();
    // The binding at `position` in the message's order (1 is the first), or null.
    SnmpVarBind* AtMessagePosition(std::uint32_t position) const;

private:
    std::unique_ptr<SnmpVarBind> head_;
    std::uint32_t count_ = 0;
};

void Encode(BER_Buffer& buffer, const SnmpVarBindList& value);
void Decode(SnmpVarBindList& value, BER_Buffer& buffer);
