#pragma once
// The manager's configuration file "OrvoMultiSiteConfig.xml": its format, and reading and
// writing it whole. It knows no lock and no table beyond the copy it is given.
//
//   <OrvoMultiSiteMaldren>                      numbers in decimal, booleans "TRUE"/"FALSE"
//     <XmlRpcPort> <HttpServerPort> <PasswordEncrypted> <AutoStartOrvo>
//     <Grupos> <Grupo> <Id/> <Name/> </Grupo> ... </Grupos>               ascending id
//     <OrvoInstances> <Orvo> <Identity/> <Name/> <XmlRpcPort/> <GrupoId/> </Orvo> ...
//   </OrvoMultiSiteMaldren>
//
// The file is replaced atomically (a temporary file beside it, then a rename) and holds the
// password digest, so it is readable by the manager's user only.

#include <cstdint>

#include "Manager/GroupTable.h"
#include "Manager/InstanceRecord.h"
#include "Util/BString.h"

class MultiSiteConfigFile {
public:
    static constexpr const char* kFileName = "OrvoMultiSiteConfig.xml";
    static constexpr const char* kRootElement = "OrvoMultiSiteMaldren";
    static constexpr std::uint16_t kDefaultXmlRpcPort = 8181;
    static constexpr std::uint16_t kDefaultHttpServerPort = 8180;
    static constexpr std::uint16_t kDefaultGroupId = 0;
    static constexpr const char* kDefaultGroupName = "Principal";
    // A file that exists and cannot be used is moved to its name with this ending (then "-1",
    // "-2", ... when that is taken).
    static constexpr const char* kUnusableSuffix = ".ilegivel";

    // What the file holds: the manager's settings, its groups and its sites (all empty or 0
    // until read or set; Defaults() gives a manager's first values).
    struct Contents {
        std::uint16_t xmlRpcPort = 0;
        std::uint16_t httpServerPort = 0;
        // SHA-1 of the administrator password, 40 upper-case hexadecimal digits.
        BString passwordDigest;
        int autoStart = 0;
        InstanceTable instances;
        GroupTable groups;
    };

    // The settings of a manager without a file: the default ports, the digest of the default
    // administrator password (a build setting), no automatic start, no site and the group
    // "Principal".
    static Contents Defaults();
    // Reads the file at `path` into `out`. Whatever is missing or unusable takes its default;
    // a site whose name could leave the instances root is left out. False (and `out` holds the
    // defaults) when the file is missing, does not parse or has another root element; a file
    // that exists and cannot be used is moved aside (kUnusableSuffix) and logged.
    static bool Load(const char* path, Contents& out);
    // Replaces the file at `path` with `contents`; false (and a log line) when it cannot be
    // replaced, the previous file then stays as it was.
    static bool Save(const char* path, const Contents& contents);
    // Removes the temporary files that a save cut short left beside the file at `path`, and
    // nothing else. The number removed.
    static int RemoveStaleTemporaryFiles(const char* path);

    // out := SHA-1 of the text's bytes as 40 upper-case hexadecimal digits (null: empty text),
    // the form the file stores.
    static void EncryptPassword(BString& out, const char* text);

private:
    static void KeepUnusable(const char* path);
};
