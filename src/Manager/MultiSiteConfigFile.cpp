/*
 * Reads and writes the manager's XML configuration file whole. Load first fills its output with
 * Defaults, then parses the file and, only when the root element is the expected one, overlays
 * whatever settings, groups and sites it finds. A file that exists but cannot be used is renamed
 * aside by KeepUnusable, so the defaults the manager goes on with are not saved over it. Save
 * builds a fresh document from an empty root and writes all six fields of the given Contents.
 * NameIs and TextOf decide which nodes count, and EncryptPassword produces the digest form that
 * both Defaults and the stored password use.
 */
#include "Manager/MultiSiteConfigFile.h"

#include <cstring>
#include <string>

#include "Manager/SettingsCheck.h"
#include "Manager/Sha1Hash.h"
#include "Manager/XmlDocument.h"
#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"

// The administrator password of a manager without a configuration file is a build setting.
#ifndef ORVO_DEFAULT_ADMIN_PASSWORD
#error "ORVO_DEFAULT_ADMIN_PASSWORD must be set by the build"
#endif

namespace {

// The build-set password is only ever hashed, in Defaults, so the file holds its digest and never
// the text itself.
constexpr const char* kDefaultAdminPassword = ORVO_DEFAULT_ADMIN_PASSWORD;

// Element names of the file.
constexpr const char* kXmlRpcPort = "XmlRpcPort";
constexpr const char* kHttpServerPort = "HttpServerPort";
constexpr const char* kPasswordEncrypted = "PasswordEncrypted";
constexpr const char* kAutoStartOrvo = "AutoStartOrvo";
constexpr const char* kGrupos = "Grupos";
constexpr const char* kGrupo = "Grupo";
// The read functions and Save share these names, so changing one changes both the format written
// and the format accepted; Name and XmlRpcPort occur both at top level and inside each site entry.
constexpr const char* kId = "Id";
constexpr const char* kName = "Name";
constexpr const char* kOrvoInstances = "OrvoInstances";
constexpr const char* kOrvo = "Orvo";
constexpr const char* kIdentity = "Identity";
constexpr const char* kGrupoId = "GrupoId";

// False for a null node, for any non-element node and for an unnamed element, so callers can pass
// FindChildElement or ChildAt results straight in without checking them first.
bool NameIs(const XmlNode* node, const char* name) {
    return node != nullptr && node->GetType() == XmlNode::kElement && node->GetName() != nullptr &&
           std::strcmp(node->GetName(), name) == 0;
}

// The element's text, or null when it holds no text node (only elements).
const char* TextOf(const XmlNode* element) {
    if (element == nullptr) return nullptr;
    int missing = 0;
    // The flag set by GetText, not the returned pointer, decides the result, so an element holding
    // only child elements reads as null and its site or group entry can be told apart from one
    // with text.
    const char* text = element->GetText(&missing);
    return missing != 0 ? nullptr : text;
}

// Each setting is overwritten only when its element exists and holds text; otherwise the default
// Load put into out stays. The cast keeps the low 16 bits of GetInt's value, so 65537 would read
// as 1.
void ReadSettings(const XmlNode* root, MultiSiteConfigFile::Contents& out) {
    if (const XmlNode* e = root->FindChildElement(kXmlRpcPort); TextOf(e) != nullptr) {
        out.xmlRpcPort = static_cast<std::uint16_t>(e->GetInt());
    }
    if (const XmlNode* e = root->FindChildElement(kHttpServerPort); TextOf(e) != nullptr) {
        out.httpServerPort = static_cast<std::uint16_t>(e->GetInt());
    }
    if (const XmlNode* e = root->FindChildElement(kPasswordEncrypted); TextOf(e) != nullptr) {
        // The digest text is taken as stored and is not hashed again.
        out.passwordDigest = TextOf(e);
    }
    if (const XmlNode* e = root->FindChildElement(kAutoStartOrvo); TextOf(e) != nullptr) {
        // Whatever GetBool reads is normalised to exactly 1 or 0.
        out.autoStart = e->GetBool() ? 1 : 0;
    }
}

// A later entry of an id already read is ignored; an entry without both children is skipped.
void ReadGroups(const XmlNode* root, GroupTable& out) {
    const XmlNode* grupos = root->FindChildElement(kGrupos);
    // A file without Grupos leaves out empty; Load then puts the default group back.
    if (grupos == nullptr) return;
    for (std::size_t i = 0; i < grupos->ChildCount(); ++i) {
        const XmlNode* grupo = grupos->ChildAt(i);
        if (!NameIs(grupo, kGrupo)) continue;
        const XmlNode* name = grupo->FindChildElement(kName);
        const XmlNode* id = grupo->FindChildElement(kId);
        // Both Name and Id must exist and hold text; an entry lacking either is skipped without a
        // log line.
        if (TextOf(name) == nullptr || TextOf(id) == nullptr) continue;
        // emplace leaves an existing key untouched, which is what makes the first entry of an id
        // win.
        out.emplace(static_cast<std::uint16_t>(id->GetInt()), BString(TextOf(name)));
    }
}

// A missing child reads empty or 0; a child that holds no text skips the entry, and so does a
// later entry of an id already read.
void ReadInstances(const XmlNode* root, InstanceTable& out) {
    const XmlNode* orvos = root->FindChildElement(kOrvoInstances);
    if (orvos == nullptr) return;
    for (std::size_t i = 0; i < orvos->ChildCount(); ++i) {
        const XmlNode* orvo = orvos->ChildAt(i);
        if (!NameIs(orvo, kOrvo)) continue;
        // A fresh record per entry, so a child that is absent leaves that field at the record's
        // initial value.
        InstanceRecord record;
        // usable only ever goes from true to false: one present child without text drops the whole
        // entry, though the remaining children are still read.
        bool usable = true;
        if (const XmlNode* e = orvo->FindChildElement(kName)) {
            usable = usable && TextOf(e) != nullptr;
            // Only the name copy is skipped once the entry is unusable; the numeric fields are
            // read regardless, and the check below discards the record anyway.
            if (usable) record.name = TextOf(e);
        }
        if (const XmlNode* e = orvo->FindChildElement(kXmlRpcPort)) {
            usable = usable && TextOf(e) != nullptr;
            record.rpcPort = static_cast<std::uint16_t>(e->GetInt());
        }
        if (const XmlNode* e = orvo->FindChildElement(kIdentity)) {
            usable = usable && TextOf(e) != nullptr;
            record.id = static_cast<std::uint16_t>(e->GetInt());
        }
        if (const XmlNode* e = orvo->FindChildElement(kGrupoId)) {
            usable = usable && TextOf(e) != nullptr;
            record.groupId = static_cast<std::uint16_t>(e->GetInt());
        }
        if (!usable) continue;
        // The name becomes a directory and a console argument: a name that could reach outside
        // the instances root or break the command line is not taken.
        if (!record.name.IsEmpty() &&
            !SettingsCheck::CheckStoredSiteName(record.name.c_str()).Ok()) {
            // An empty name skips the check and is kept; a refused name drops only this entry,
            // reported by its id.
            DebugPrintf("LoadConfig: instancia %d com nome invalido ignorada\n",
                        static_cast<int>(record.id));
            continue;
        }
        // Keyed by the Identity read, or by the record's initial id when that child is absent; the
        // first entry of an id wins.
        out.emplace(record.id, record);
    }
}

}  // namespace

// The result has one group, no site, autoStart 0 from the struct's initialiser, and a digest
// computed afresh on each call.
MultiSiteConfigFile::Contents MultiSiteConfigFile::Defaults() {
    Contents contents;
    contents.xmlRpcPort = kDefaultXmlRpcPort;
    contents.httpServerPort = kDefaultHttpServerPort;
    EncryptPassword(contents.passwordDigest, kDefaultAdminPassword);
    contents.groups.emplace(kDefaultGroupId, BString(kDefaultGroupName));
    return contents;
}

// The manager goes on with the defaults and writes them at its first change, so a file it cannot
// use (an administrator's typo, a copy cut short) is moved aside first, under a name no save
// takes, instead of being written over.
void MultiSiteConfigFile::KeepUnusable(const char* path) {
    // Tries path plus the suffix, then "-1" to "-99", stopping at the first free name: when
    // "x.ilegivel" and "x.ilegivel-1" exist, aside becomes "x.ilegivel-2". When all are taken, the
    // loop ends on "-99", which exists.
    std::string aside = std::string(path) + kUnusableSuffix;
    for (int n = 1; n < 100 && platform::FileSystem::Exists(aside); ++n)
        aside = std::string(path) + kUnusableSuffix + "-" + std::to_string(n);
    // Renames only onto a name still free; when none is free or the rename fails, the file stays
    // in place and only the shorter line is logged.
    if (!platform::FileSystem::Exists(aside) && platform::FileSystem::Rename(path, aside)) {
        LogLine(LogLevel::Warning, "LoadConfig: %s ilegível, valores padrão; guardado como %s",
                path, aside.c_str());
    } else {
        LogLine(LogLevel::Warning, "LoadConfig: %s ilegível, valores padrão", path);
    }
}

bool MultiSiteConfigFile::Load(const char* path, Contents& out) {
    // out is filled before parsing, so every return leaves the defaults, or the defaults overlaid
    // with the file's values.
    out = Defaults();
    XmlDocument document;
    // Existence is asked before parsing so that a missing file, as on a first start, is neither
    // logged nor moved.
    const bool exists = platform::FileSystem::Exists(path);
    const int parsed = document.LoadFile(path);
    // A failed parse and a wrong root element take the same path.
    const XmlNode* root = parsed != 0 ? document.GetRootElement() : nullptr;
    if (!NameIs(root, kRootElement)) {
        if (exists) KeepUnusable(path);
        return false;
    }
    ReadSettings(root, out);
    // The defaults' group is dropped so that the file's groups replace it instead of being merged
    // with it; it comes back only when the file yields no group.
    out.groups.clear();
    ReadGroups(root, out.groups);
    if (out.groups.empty()) out.groups.emplace(kDefaultGroupId, BString(kDefaultGroupName));
    // Site group ids are not checked against the groups just read.
    ReadInstances(root, out.instances);
    return true;
}

bool MultiSiteConfigFile::Save(const char* path, const Contents& contents) {
    // Only the declaration and an empty root are parsed, so nothing of the previous file is
    // carried over; elements are then appended in the order Load reads them.
    const std::string start =
        std::string(XmlDocument::kDeclaration) + "<" + kRootElement + "></" + kRootElement + ">";
    XmlDocument document;
    document.LoadBuffer(start.data(), start.size());
    XmlNode* root = document.GetRootElement();
    // When this fixed text does not parse, no file is touched and false is returned.
    if (root == nullptr) return false;

    root->AddIntElement(kXmlRpcPort, contents.xmlRpcPort);
    root->AddIntElement(kHttpServerPort, contents.httpServerPort);
    root->AddTextElement(kPasswordEncrypted, contents.passwordDigest.c_str());
    root->AddBoolElement(kAutoStartOrvo, contents.autoStart != 0);
    XmlNode* grupos = root->AddElement(kGrupos);
    for (const auto& [id, name] : contents.groups) {
        XmlNode* grupo = grupos->AddElement(kGrupo);
        grupo->AddIntElement(kId, id);
        grupo->AddTextElement(kName, name.c_str());
    }
    XmlNode* orvos = root->AddElement(kOrvoInstances);
    for (const auto& [id, record] : contents.instances) {
        XmlNode* orvo = orvos->AddElement(kOrvo);
        // The Identity element comes from record.id, not from the map key.
        orvo->AddIntElement(kIdentity, record.id);
        orvo->AddTextElement(kName, record.name.c_str());
        orvo->AddIntElement(kXmlRpcPort, record.rpcPort);
        orvo->AddIntElement(kGrupoId, record.groupId);
    }

    // A zero from SaveFile is the only failure this function reports.
    if (document.SaveFile(path) == 0) {
        LogLine(LogLevel::Warning, "SaveConfig: não foi possível gravar %s", path);
        return false;
    }
    return true;
}

int MultiSiteConfigFile::RemoveStaleTemporaryFiles(const char* path) {
    const int removed = platform::FileSystem::RemoveStaleReplacements(path);
    if (removed > 0) {
        DebugPrintf("Init: %d arquivo(s) temporario(s) de %s removido(s)\n", removed, path);
    }
    return removed;
}

void MultiSiteConfigFile::EncryptPassword(BString& out, const char* text) {
    // A null text is hashed as empty text, so null and an empty text give the same digest.
    if (text == nullptr) text = "";
    Sha1Hash hash;
    hash.Update(text, std::strlen(text));
    hash.Final();
    hash.ReportHash(out, Sha1Hash::kHexPlain);
}
