#pragma once
// Registry of every task that exists, in registration order. It does not own the records.
// The registry itself lives as long as the process, so that a task ending after the firmware
// layer has emptied it (the kernel task) never touches freed memory.

#include <cstddef>
#include <string>
#include <vector>

#include "RTOS/Lock.h"

struct TaskRecord;

class Tasks {
public:
    static Tasks& Instance();

    void Add(TaskRecord* record);
    // Unlinks that record; an unknown record changes nothing.
    void Remove(TaskRecord* record);
    // Forgets every record.
    void DeleteAll();

    std::size_t Count();
    std::vector<std::string> Names();

private:
    Tasks();
    Lock lock_;
    std::vector<TaskRecord*> records_;
};
