#pragma once

#include "config/mailer_config.h"
#include "platform/platform.h"
#include "platform/status.h"

// Splits config.addressText, without any domain, into zone, net and node
// (a point becomes a node of the private net) and sets the address texts
// and numbers.
Status ParseNodeAddress(MailerConfig& config);

// Turns DOS separators in netmailDir and netmailSpelt into the platform's
// own and removes one trailing separator, unless it is the root.
void TrimNetmailDir(const Platform& platform, MailerConfig& config);
