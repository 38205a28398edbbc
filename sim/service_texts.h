#pragma once

#include <QByteArray>

// The simulated service's own texts, in code page 932 as they go on the line.
namespace service_text {

// UTF-8 source text as code page 932 bytes.
QByteArray cp932(const char* utf8);

// The page an area name leads to ("NEWS", "BILL"... in capitals); empty for a name the service does not know.
QByteArray page(const QByteArray& name);
// A few kilobytes of forum messages, the way "DOW ALL PROT:NON" lists them; the new ones only for "DOW NEW".
QByteArray forumMessages(bool all);
// The one mail in an account's box.
QByteArray mail(bool unreadAccount);

}  // namespace service_text
