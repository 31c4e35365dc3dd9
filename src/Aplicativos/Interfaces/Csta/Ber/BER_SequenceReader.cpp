/*
 * Holds one constructed value's frame open between Begin and End. Begin records where the contents
 * start and how long they are and narrows the buffer to them. AtEnd compares the cursor with that
 * span, and End skips what is left and restores the outer limit.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

BER_SequenceReader::~BER_SequenceReader() {
    End();
}

void BER_SequenceReader::Begin(BER_Buffer& buffer) {
    // Ending first lets one reader be reused for the next value without leaving the previous
    // frame's limit in force.
    End();
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    outerLimit_ = buffer.EnterElement(length);
    buffer_ = &buffer;
    length_ = length;
    start_ = buffer.Position();
}

bool BER_SequenceReader::AtEnd() const {
    if (buffer_ == nullptr) return true;
    return buffer_->Position() - start_ >= length_;
}

void BER_SequenceReader::End() {
    if (buffer_ == nullptr) return;
    const std::uint32_t end = start_ + length_;
    if (buffer_->Position() < end) buffer_->MoveTo(end);
    buffer_->LeaveElement(outerLimit_);
    buffer_ = nullptr;
}
