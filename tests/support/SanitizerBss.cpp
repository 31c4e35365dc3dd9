// Linked into every test program of the AddressSanitizer build. At exit the leak checker reads
// the whole of the program's zero-initialised data, most of it the sanitizer's own tables that
// nothing has touched; read page by page, each of those pages costs a fault. Marked for huge
// pages, an untouched 2 MiB stretch is read through one mapping of the zero page instead. The
// checker reads the same memory as before, so it finds the same leaks.
#include <sys/mman.h>

#include <cstdint>

extern "C" char __bss_start[];
extern "C" char _end[];

namespace {

__attribute__((constructor)) void AdviseHugePagesForZeroData() {
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(__bss_start) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(_end);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace
