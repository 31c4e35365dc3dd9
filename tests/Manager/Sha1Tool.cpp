// Test helper: hashes a file with Sha1Hash, the bytes fed in pieces cut at the offsets given,
// and prints the three report forms, then the digest of HashFile over the same file.
//   Sha1Tool <file> [offset ...]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Manager/Sha1Hash.h"
#include "Util/BString.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    Sha1Hash hash;
    std::size_t at = 0;
    for (int i = 2; i <= argc; ++i) {
        std::size_t cut = i < argc ? std::strtoul(argv[i], nullptr, 10) : data.size();
        if (cut > data.size()) cut = data.size();
        if (cut < at) cut = at;
        hash.Update(data.data() + at, cut - at);
        at = cut;
    }
    hash.Final();
    for (int form : {Sha1Hash::kHexBlanks, Sha1Hash::kDecimalBlanks, Sha1Hash::kHexPlain}) {
        BString out;
        hash.ReportHash(out, form);
        std::printf("%s\n", out.c_str());
    }
    Sha1Hash file;
    if (!file.HashFile(argv[1])) return 3;
    file.Final();
    BString out;
    file.ReportHash(out, Sha1Hash::kHexPlain);
    std::printf("%s\n", out.c_str());
    return 0;
}
