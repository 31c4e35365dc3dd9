#pragma once
// One mail: fetched from the mailbox (to = its sender, attachment = the name of the file saved in
// the site's mail directory, origin = the address the mailbox's own server took it from) or
// queued for sending (attachment = the path of the file to attach). An empty text stands for an
// absent one.

#include <string>

struct Mail {
    std::string to;
    std::string subject;
    std::string body;
    std::string attachment;
    // The address in the mail's topmost "Received:" line, the one the mailbox's server wrote
    // when it took the mail (MailAddress::ReceivedFrom): the only part of a mail that its sender
    // does not write. Empty when there is none.
    std::string origin;
};
