/*
 * Thin wrappers over the platform file system, plus a filter that turns any text into one path
 * component.
 */
#include "Util/FileUtil.h"

#include "Platform/FileSystem.h"

std::FILE* FileUtil::OpenFile(const std::string& path, const char* mode) {
    return platform::FileSystem::Open(path, mode);
}

std::FILE* FileUtil::OpenFileIn(const std::string& directory, const std::string& name,
                                const char* mode) {
    // The two parts are joined as they stand, so `directory` must end with its separator, as in
    // "Logs/" + "a.txt".
    return platform::FileSystem::Open(directory + name, mode);
}

std::FILE* FileUtil::CreateFileIn(const std::string& directory, const std::string& name) {
    // An empty directory skips the creation, and `name` is opened as given.
    if (!directory.empty() && !platform::FileSystem::CreatePath(directory)) return nullptr;
    return platform::FileSystem::Open(directory + name, "wb");
}

int FileUtil::CreatePath(const std::string& path) {
    return platform::FileSystem::CreatePath(path) ? 1 : 0;
}

std::string FileUtil::SafeComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool onlyDots = true;
    for (const char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        out.push_back(keep ? c : '_');
        if (c != '.') onlyDots = false;
    }
    if (out.empty()) return "_";
    // onlyDots looks at the input, so ".." becomes "__", while "a b" becomes "a_b" and "é" (two
    // bytes in UTF-8) becomes "__".
    if (onlyDots) out.assign(out.size(), '_');
    return out;
}
