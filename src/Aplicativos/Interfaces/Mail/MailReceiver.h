#pragma once
// What the POP3 poller hands each fetched message to (the mail client of the console).

#include "Aplicativos/Interfaces/Mail/Mail.h"

class MailReceiver {
public:
    virtual ~MailReceiver() = default;
    // Called on the "Pop Server" task, once for each message read, before it is deleted from
    // the mailbox.
    virtual void OnMail(const Mail& mail) = 0;
};
