#pragma once
// The idle task "Sys:Idle": it ends at its first turn and runs no hooks.

#include "RTOS/Task.h"

class Idle : public Task {
public:
    Idle() : Task("Sys:Idle", -2, false) {}
    ~Idle() override { Stop(); }
    int OnQuantum() override { return kEnd; }
};
