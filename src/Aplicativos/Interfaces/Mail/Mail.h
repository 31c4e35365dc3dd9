#pragma once
// One mail: fetched from the mailbox (to = its sender, attachment = the name of the file saved in
// the site's mail directory) or queued for sending (attachment = the path of the file to attach).
// An empty text stands for an absent one.

#include <string>

struct Mail {
    std::string to;
    std::string subject;
    std::string body;
    std::string attachment;
};
