/*
 * Reads the answer record through the bounds-checked byte readers, so fields beyond a short
 * payload stay zero.
 */
#include "Aplicativos/Cti/CtiAnswer.h"

#include "Aplicativos/Cti/CtiBytes.h"

CtiAnswer::CtiAnswer(const std::uint16_t* words, std::uint32_t count)
    : complete(words != nullptr && static_cast<std::uint64_t>(count) * 2 >= kBytes),
      status(CtiBytes::U32At(words, count, 0)),
      value(CtiBytes::ByteAt(words, count, 4)),
      device(CtiBytes::U16At(words, count, 8)) {}
