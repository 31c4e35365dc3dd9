#pragma once
// Reads one fetched message (its lines, dot-unstuffed, without line ends) into a Mail:
//   to          the address of Return-Path, else of From (empty when neither holds a safe one);
//   origin      the address of the topmost Received line (MailAddress::ReceivedFrom);
//   subject     the Subject line, on one line, at most kMaxSubjectChars characters;
//   body        without MIME: the whole body; with MIME: the last text/plain part, decoded;
//   attachment  the name of the file that the last application/octet-stream part (base64 or
//               quoted-printable) was saved to, in the mail directory. The file of an earlier
//               such part is removed once a later one is saved, and when the walk fails every
//               file saved for the message is removed: at most one file is left per message.
//
// The structure walked is bounded: at most kMaxDepth nested multiparts, kMaxParts parts (the
// entities that are not multiparts: a mail of 100 attachments is 100 parts) and kMaxHeaderLines
// header lines an entity. An attachment's file name is reduced to one safe path
// component (the directory part of the name is dropped), so it cannot leave the directory.

#include <cstddef>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Mail/Mail.h"

class MimeReader {
public:
    static constexpr std::size_t kMaxDepth = 8;
    static constexpr std::size_t kMaxParts = 100;
    static constexpr std::size_t kMaxHeaderLines = 500;
    static constexpr std::size_t kMaxSubjectChars = 80;
    static constexpr std::size_t kMaxBoundaryChars = 80;
    static constexpr std::size_t kMaxFileNameChars = 200;

    // `mailDirectory` ends with '/'. False when the MIME structure is broken (a multipart without
    // boundary, an attachment without a name or with another encoding, a file that cannot be
    // written, a structure beyond the bounds); the mail is then not to be used.
    static bool Read(const std::vector<std::string>& lines, const std::string& mailDirectory,
                     Mail& mail);
    // The last component of a name sent by a mail, made safe as a file name.
    static std::string SafeFileName(const std::string& name);
};
