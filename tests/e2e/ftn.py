#!/usr/bin/env python3
"""Reads FTS-0001 stored messages and type-2 packets for the end-to-end tests.

Prints one "field=value" line per field, for the shell to compare:
  ftn.py msg FILE           a stored message
  ftn.py packet FILE        a packet's header, its message count and end
  ftn.py packed FILE N      the N-th packed message of a packet (from 1)
  ftn.py wellformed FILE    exit 0 if the packet is well formed, else 1 and why
  ftn.py digests FILE...    "FILE<TAB>SHA-256 of the body" for every message in
                            the files, a packet (*.pkt) walked strictly, a
                            stored message checked complete; for any other
                            "FILE<TAB>malformed: WHY" and exit 1
Names, subject and date are shown up to their first NUL, other bytes than
printable ASCII as \\xNN; the message body (the text without its kludge
lines) is shown in hexadecimal.
"""
import hashlib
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


class Malformed(Exception):
    pass


def bounded_string(data, at, limit, what):
    """A NUL-ended string of at most limit bytes (NUL included) at offset at."""
    end = data.find(b"\0", at, at + limit)
    if end < 0:
        raise Malformed("%s at %d not NUL-ended within %d bytes" % (what, at, limit))
    return data[at:end], end + 1


def strict_packed_texts(data):
    """The texts of a type-2 packet's messages; raises Malformed for anything
    but a header, whole packed messages, the end word and nothing after."""
    if len(data) < 58:
        raise Malformed("header of %d bytes" % len(data))
    if struct.unpack_from("<H", data, 18)[0] != 2:
        raise Malformed("packet type is not 2")
    at, texts = 58, []
    while True:
        if at + 2 > len(data):
            raise Malformed("no end word after %d messages" % len(texts))
        word = struct.unpack_from("<H", data, at)[0]
        if word == 0:
            if at + 2 != len(data):
                raise Malformed("%d bytes after the end word" % (len(data) - at - 2))
            return texts
        if word != 2:
            raise Malformed("word %04x at %d, neither a message nor the end" % (word, at))
        if at + 34 > len(data):
            raise Malformed("message %d cut in its header" % (len(texts) + 1))
        if b"\0" not in data[at + 14:at + 34]:
            raise Malformed("date of message %d without a NUL" % (len(texts) + 1))
        at += 34
        _, at = bounded_string(data, at, 36, "to-name")
        _, at = bounded_string(data, at, 36, "from-name")
        _, at = bounded_string(data, at, 72, "subject")
        text, at = bounded_string(data, at, len(data), "text")
        texts.append(text)


def stored_text(data):
    """The text of a complete stored message; raises Malformed otherwise."""
    if len(data) < 190:
        raise Malformed("header of %d bytes" % len(data))
    for start, size, what in ((0, 36, "from-name"), (36, 36, "to-name"), (72, 72, "subject")):
        bounded_string(data, start, size, what)
    end = data.find(b"\0", 190)
    if end < 0:
        raise Malformed("text not NUL-ended")
    if end + 1 != len(data):
        raise Malformed("%d bytes after the text" % (len(data) - end - 1))
    return data[190:end]


def digests(paths):
    """One line per message of each file, the digest of its body."""
    lines, whole = [], True
    for path in paths:
        with open(path, "rb") as file:
            data = file.read()
        try:
            if path.lower().endswith(".pkt"):
                texts = strict_packed_texts(data)
            else:
                texts = [stored_text(data)]
            lines += ["%s\t%s" % (path, hashlib.sha256(text_fields(text)[2]).hexdigest()) for text in texts]
        except Malformed as error:
            lines.append("%s\tmalformed: %s" % (path, error))
            whole = False
    return lines, whole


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
    if command == "digests":
        lines, whole = digests(argv[2:])
        if lines:
            print("\n".join(lines))
        sys.exit(0 if whole else 1)
    with open(path, "rb") as file:
        data = file.read()
    if command == "msg":
        lines = stored_message(data)
    elif command == "packet":
        lines = packet(data)
    elif command == "packed":
        lines = packed_messages(data)[0][int(argv[3]) - 1]
    elif command == "wellformed":
        try:
            lines = ["messages=%d" % len(strict_packed_texts(data))]
        except Malformed as error:
            sys.exit("not well formed: %s: %s" % (path, error))
    else:
        sys.exit("unknown command " + command)
    print("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv)
