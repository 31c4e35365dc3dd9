// Test helper: hashes files with Sha1Hash and prints, for each, the three report forms and then
// the digest of HashFile over the same file. Each line of the standard input names one case: a
// file and the offsets at which its bytes are cut into pieces for Update.
//   echo "<file> [offset ...]" | Sha1Tool

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Manager/Sha1Hash.h"
#include "Util/BString.h"

namespace {

// One case; false when the file cannot be read.
bool HashCase(const std::string& path, const std::vector<std::size_t>& cuts) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<char> data((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    Sha1Hash hash;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        std::size_t cut = i < cuts.size() ? cuts[i] : data.size();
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
    if (!file.HashFile(path.c_str())) return false;
    file.Final();
    BString out;
    file.ReportHash(out, Sha1Hash::kHexPlain);
    std::printf("%s\n", out.c_str());
    return true;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string path;
        if (!(words >> path)) continue;
        std::vector<std::size_t> cuts;
        for (std::size_t cut = 0; words >> cut;)
            cuts.push_back(cut);
        if (!HashCase(path, cuts)) return 3;
    }
    return 0;
}
