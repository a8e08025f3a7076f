#pragma once

#include <array>
#include <cstdint>

#include "config/mailer_config.h"
#include "output/message_fields.h"
#include "text/clock_records.h"

// The FTS-0001 stored-message header, as written.
using StoredMessageHeader = std::array<std::uint8_t, 190>;
// The FTS-0001 type-2 packet header.
using PacketHeader = std::array<std::uint8_t, 58>;
// The header of one packed message inside a packet.
using PackedMessageHeader = std::array<std::uint8_t, 14>;

constexpr std::uint16_t kStoredMessageAttribute = 0x0101;  // private, local
constexpr std::uint16_t kPackedMessageAttribute = 0x0001;  // private

// From the full-width name, subject and date fields of fields.
StoredMessageHeader FillStoredMessageHeader(const MessageFields& fields, const MailerConfig& config,
                                            std::uint16_t attribute);
PacketHeader FillPacketHeader(const ClockReading& clock, const MailerConfig& config);
PackedMessageHeader FillPackedMessageHeader(const MailerConfig& config, std::uint16_t attribute);
