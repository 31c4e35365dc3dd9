#pragma once
// Process-wide error report: the level, then the formatted text, as one debug line.
// Levels used: 1, 4, 100 and 101; they carry no further meaning.

void Erro(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
