#pragma once
// Owning list of item pointers, in append order, guarded by its own Lock. Clearing or destroying
// the list deletes its items.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "RTOS/Lock.h"

template <typename T>
class ListaTipoPointerArray {
public:
    ListaTipoPointerArray() : lock_(std::make_unique<Lock>()) { lock_->Open(); }
    virtual ~ListaTipoPointerArray() { Limpar(); }
    ListaTipoPointerArray(const ListaTipoPointerArray&) = delete;
    ListaTipoPointerArray& operator=(const ListaTipoPointerArray&) = delete;

    // Takes ownership of `item` (created with new).
    void AdicionarItem(T* item) {
        LockGuard guard(*lock_);
        items_.push_back(item);
    }

    std::int32_t NumeroDeItens() const { return static_cast<std::int32_t>(items_.size()); }

    // The i-th item, or null outside 0..count-1.
    T* Item(std::int32_t i) const {
        if (i < 0 || static_cast<std::size_t>(i) >= items_.size()) return nullptr;
        return items_[static_cast<std::size_t>(i)];
    }
    T* operator[](std::int32_t i) const { return Item(i); }

    // Deletes every item, oldest first.
    void Limpar() {
        LockGuard guard(*lock_);
        for (T* item : items_)
            delete item;
        items_.clear();
        items_.shrink_to_fit();
    }

    void Travar() { lock_->Pend(); }
    void Destravar() { lock_->Post(1); }

private:
    std::unique_ptr<Lock> lock_;
    std::vector<T*> items_;
};
