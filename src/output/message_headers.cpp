/*
 * Builds three binary header records from the configured addresses, a clock reading and text
 * fields filled beforehand. Each function starts from a zeroed array and writes numbers low byte
 * first at fixed offsets, so neither struct padding nor the host's byte order reaches the output,
 * and an offset that is not written stays zero.
 */
#include "output/message_headers.h"

#include "output/little_endian.h"

StoredMessageHeader FillStoredMessageHeader(const MessageFields& fields, const MailerConfig& config,
                                            std::uint16_t attribute) {
  StoredMessageHeader header{};
  std::uint8_t* h = header.data();
  PutBytes(h + 0, fields.fromName.data(), 36);
  PutBytes(h + 36, fields.toName.data(), 36);
  PutBytes(h + 72, fields.subject.data(), 72);
  PutBytes(h + 144, fields.dateTime.data(), 20);
  PutWord(h + 164, 0);  // times read
  // The destination's node goes before the origin's here, but the nets below go origin first, so
  // the two pairs must not be made alike.
  PutSignedWord(h + 166, config.destinationAddress.node);
  PutSignedWord(h + 168, config.originAddress.node);
  PutWord(h + 170, 0);  // cost
  PutSignedWord(h + 172, config.originAddress.net);
  PutSignedWord(h + 174, config.destinationAddress.net);
  // 176..183 fill and 184 reply-to stay zero.
  PutWord(h + 186, attribute);
  PutWord(h + 188, 0);  // next reply
  return header;
}

PacketHeader FillPacketHeader(const ClockReading& clock, const MailerConfig& config) {
  PacketHeader header{};
  std::uint8_t* h = header.data();
  PutSignedWord(h + 0, config.originAddress.node);
  PutSignedWord(h + 2, config.destinationAddress.node);
  PutWord(h + 4, static_cast<std::uint16_t>(clock.year - 1900));
  // Months go out counted from zero: 1 becomes 0 and 12 becomes 11.
  PutWord(h + 6, static_cast<std::uint16_t>(clock.month - 1));
  PutWord(h + 8, clock.day);
  PutWord(h + 10, clock.hour);
  PutWord(h + 12, clock.minute);
  PutWord(h + 14, clock.second);
  PutWord(h + 16, 0);  // baud
  PutWord(h + 18, 2);  // packet type
  PutSignedWord(h + 20, config.originAddress.net);
  PutSignedWord(h + 22, config.destinationAddress.net);
  h[24] = 0x37;  // product code
  h[25] = 2;     // serial number
  // Eight blanks fill 26..33 exactly, up to the zone at 34; PutText adds no terminator.
  PutText(h + 26, "        ");  // no password
  PutSignedWord(h + 34, config.originAddress.zone);
  PutSignedWord(h + 36, config.destinationAddress.zone);
  // 38..57 is fill and stays zero: readers of type 2+ packets would take
  // blanks there for a capability word and misread the zones.
  return header;
}

// Holds only the fixed 14 bytes; PacketWriter writes the date, names and subject behind them at
// their own lengths.
PackedMessageHeader FillPackedMessageHeader(const MailerConfig& config, std::uint16_t attribute) {
  PackedMessageHeader header{};
  std::uint8_t* h = header.data();
  PutWord(h + 0, 2);  // message type
  PutSignedWord(h + 2, config.originAddress.node);
  PutSignedWord(h + 4, config.destinationAddress.node);
  PutSignedWord(h + 6, config.originAddress.net);
  PutSignedWord(h + 8, config.destinationAddress.net);
  PutWord(h + 10, attribute);
  PutWord(h + 12, 0);  // cost
  return header;
}
