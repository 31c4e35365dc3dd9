/*
 * A process-wide list of task records guarded by a recursive Lock. Every method holds the lock for
 * its whole body, and Names copies the strings out so that callers can use them after the lock is
 * released.
 */
#include "RTOS/Tasks.h"

#include <algorithm>

#include "RTOS/Task.h"

Tasks::Tasks() {
    lock_.Open();
}

Tasks& Tasks::Instance() {
    // Never destroyed: tasks may still unregister while static objects are torn down.
    static Tasks* const instance = new Tasks();
    return *instance;
}

void Tasks::Add(TaskRecord* record) {
    LockGuard guard(lock_);
    records_.push_back(record);
}

void Tasks::Remove(TaskRecord* record) {
    LockGuard guard(lock_);
    auto it = std::find(records_.begin(), records_.end(), record);
    // Only the first match is erased, so a record added twice stays listed once.
    if (it != records_.end()) records_.erase(it);
}

void Tasks::DeleteAll() {
    LockGuard guard(lock_);
    records_.clear();
}

std::size_t Tasks::Count() {
    LockGuard guard(lock_);
    return records_.size();
}

std::vector<std::string> Tasks::Names() {
    LockGuard guard(lock_);
    std::vector<std::string> names;
    names.reserve(records_.size());
    for (const TaskRecord* r : records_)
        names.push_back(r->name);
    return names;
}
