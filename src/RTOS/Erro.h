#pragma once
// Process-wide error report: the level, then the formatted text, as one log line.
// Levels used: 1, 4, 100 and 101; they carry no further meaning.
//
// The reports go straight to the log channel unless a program hands them to a counter of repeated
// lines (SetErroSink), so that a report made over and over (a string cut for every request of a
// client) is counted instead of written each time.

void Erro(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Takes a report: `kind` is the format it was made from, the same for every report of one kind
// whatever its values (a thread id, a length), or the text itself for a report passed whole
// ("%s"); `line` is the whole line, without a line end.
using ErroSink = void (*)(const char* kind, const char* line);
// The sink of the reports from now on; null: the log channel.
void SetErroSink(ErroSink sink);
