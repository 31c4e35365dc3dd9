#pragma once
// File helpers of the mail applications and the traces.

#include <cstdio>
#include <string>

class FileUtil {
public:
    static std::FILE* OpenFile(const std::string& path, const char* mode);
    // Opens directory + name.
    static std::FILE* OpenFileIn(const std::string& directory, const std::string& name,
                                 const char* mode);
    // Creates the missing directories of `directory`, then opens directory + name with "wb".
    static std::FILE* CreateFileIn(const std::string& directory, const std::string& name);
    // Creates every missing directory of the path; 1 on success, 0 when a level cannot be made.
    static int CreatePath(const std::string& path);
    // One safe path component made of `text`: letters, digits, '.', '_' and '-' are kept, any
    // other byte becomes '_'; never empty, "." or "..".
    static std::string SafeComponent(const std::string& text);
};
