#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "config/mailer_config.h"
#include "platform/platform.h"
#include "platform/scoped_file.h"
#include "platform/status.h"

// Where Binkley.Cfg is looked for after the current directory: the
// directory the BINKLEY variable names, and whether its value fitted.
struct ConfigLocation {
  std::string_view binkley;
  bool binkleyWhole = true;
};

// Finds Binkley.Cfg (current directory, then the BINKLEY directory), reads
// it through readBuffer, and fills config: the operator's name, the netmail
// directory, the private net and this system's address, parsed.
Status ReadMailerConfig(Platform& platform, const ConfigLocation& location, std::span<std::uint8_t> readBuffer,
                        MailerConfig& config);

// Takes one line of the file into config.
void TakeConfigLine(std::string_view line, MailerConfig& config);
