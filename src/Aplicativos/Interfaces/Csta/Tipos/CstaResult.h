#pragma once
// An answer to a client's invoke, encoded at construction into a buffer of its own: the octets
// go to the client as they stand.

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Csta/Tipos/CstaApduBuffer.h"

class CstaResult {
public:
    CstaResult() : buffer_(std::make_unique<CstaApduBuffer>()) {}
    virtual ~CstaResult() = default;
    CstaResult(const CstaResult&) = delete;
    CstaResult& operator=(const CstaResult&) = delete;

    const std::uint8_t* Data() const { return buffer_->Data(); }
    std::uint32_t Size() const { return buffer_->Size(); }

protected:
    CstaApduBuffer& Buffer() { return *buffer_; }

private:
    std::unique_ptr<CstaApduBuffer> buffer_;
};
