#!/usr/bin/env python3
"""Reads FTS-0001 stored messages and type-2 packets for the end-to-end tests.

Prints one "field=value" line per field, for the shell to compare:
  ftn.py msg FILE           a stored message
  ftn.py packet FILE        a packet's header, its message count and end
  ftn.py packed FILE N      the N-th packed message of a packet (from 1)
Names, subject and date are shown up to their first NUL, other bytes than
printable ASCII as \\xNN; the message body (the text without its kludge
lines) is shown in hexadecimal.
"""
import re
import struct
import sys


def shown(data):
    return "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else "\\x%02x" % b for b in data)


def up_to_nul(data):
    return data.split(b"\0", 1)[0]


def text_fields(text):
    """Kludge names, the MSGID value and the body of a message text."""
    kludges, msgid, body = [], "", b""
    for line in re.findall(rb"[^\r]*\r|[^\r]+$", text):
        if line.startswith(b"\x01"):
            name = line[1:].split(b" ", 1)[0].rstrip(b":\r")
            kludges.append(shown(name))
            if name == b"MSGID":
                msgid = shown(line[len(b"\x01MSGID: "):].rstrip(b"\r"))
        else:
            body += line
    return kludges, msgid, body


def message_lines(frm, to, subject, date, orig, dest, attr, text):
    kludges, msgid, body = text_fields(text)
    return [
        "from=" + shown(frm),
        "to=" + shown(to),
        "subject=" + shown(subject),
        "orig=%d/%d" % orig,
        "dest=%d/%d" % dest,
        "msgid=" + msgid,
        "body=" + body.hex(),
        "kludges=" + " ".join(kludges),
        "date=" + shown(date),
        "attr=0x%04x" % attr,
    ]


def stored_message(data):
    words = struct.unpack_from("<6H", data, 164)
    zones = struct.unpack_from("<4H", data, 176)
    attr = struct.unpack_from("<H", data, 186)[0]
    lines = message_lines(up_to_nul(data[0:36]), up_to_nul(data[36:72]), up_to_nul(data[72:144]),
                          up_to_nul(data[144:164]), (words[4], words[2]), (words[5], words[1]), attr,
                          up_to_nul(data[190:]))
    return lines + ["zones=%d %d" % (zones[0], zones[1])]


def c_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end], end + 1


def packed_messages(data):
    """Each packed message's fields, and the offset after the last one."""
    at, messages = 58, []
    while at + 2 <= len(data) and struct.unpack_from("<H", data, at)[0] == 2:
        _, orig_node, dest_node, orig_net, dest_net, attr, _ = struct.unpack_from("<7H", data, at)
        at += 14
        date = data[at:at + 20]
        at += 20
        to, at = c_string(data, at)
        frm, at = c_string(data, at)
        subject, at = c_string(data, at)
        text, at = c_string(data, at)
        messages.append(message_lines(frm, to, subject, up_to_nul(date), (orig_net, orig_node),
                                      (dest_net, dest_node), attr, text))
    return messages, at


def packet(data):
    w = struct.unpack_from("<12H", data, 0)
    orig_zone, dest_zone = struct.unpack_from("<2H", data, 34)
    messages, end = packed_messages(data)
    return [
        "orig=%d:%d/%d" % (orig_zone, w[10], w[0]),
        "dest=%d:%d/%d" % (dest_zone, w[11], w[1]),
        "date=%d %d %d %d %d %d" % w[2:8],
        "type=%d" % w[9],
        "product=0x%02x" % data[24],
        "fill=" + data[38:58].hex(),
        "messages=%d" % len(messages),
        "end=" + data[end:].hex(),
    ]


def main(argv):
    command, path = argv[1], argv[2]
    with open(path, "rb") as file:
        data = file.read()
    if command == "msg":
        lines = stored_message(data)
    elif command == "packet":
        lines = packet(data)
    elif command == "packed":
        lines = packed_messages(data)[0][int(argv[3]) - 1]
    else:
        sys.exit("unknown command " + command)
    print("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv)
