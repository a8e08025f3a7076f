// A whole run of the program on a real scratch tree whose names, contents
// and subdirectories come from the input. Afterwards: nothing outside the
// inbound and netmail directories changed, no subdirectory was touched,
// only regular 8.3 response files (and stale temporaries) went, and each
// response that went has exactly one new message holding its bytes
// without their NULs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "output/packet_walk.h"
#include "platform/dos_wildcard.h"
#include "platform/posix_path.h"
#include "platform/posix_platform.h"
#include "run/run_driver.h"
#include "text/version.h"

namespace fs = std::filesystem;

namespace {

fs::path g_base;

// Every entry below a directory, links not followed: "f" and the content
// of a regular file, "d" for a directory, "l" and the target of a link,
// "o" for anything else.
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_regular_file(status)) {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name] = "f" + std::string(std::istreambuf_iterator<char>(in), {});
    } else if (fs::is_directory(status)) {
      tree[name] = "d";
    } else if (fs::is_symlink(status)) {
      tree[name] = "l" + fs::read_symlink(entry.path()).string();
    } else {
      tree[name] = "o";
    }
  }
  return tree;
}

// A response's text as its message's body holds it: NULs left out, and a
// CR before every LF of the kept text with no CR on either side.
std::string BodyOf(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != '\0') kept += c;
  }
  std::string body;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const bool crBefore = i > 0 && kept[i - 1] == '\r';
    const bool crAfter = i + 1 < kept.size() && kept[i + 1] == '\r';
    if (kept[i] == '\n' && !crBefore && !crAfter) body += '\r';
    body += kept[i];
  }
  return body;
}

// The response text a message text holds: after its MSGID line, before
// its tail.
std::string BodyOf(std::string_view text, std::string_view tearLine) {
  const std::string tail = "\r" + std::string(tearLine) + "\r";
  FUZZ_CHECK(text.ends_with(tail));
  text.remove_suffix(tail.size());
  FUZZ_CHECK(text.starts_with("\x01MSGID: "));
  const std::size_t lineEnd = text.find('\r');
  FUZZ_CHECK(lineEnd != std::string_view::npos);
  return std::string(text.substr(lineEnd + 1));
}

std::string StoredBody(std::string_view message) {
  FUZZ_CHECK(message.size() > 190 && message.back() == '\0');
  const std::string_view text = message.substr(190, message.size() - 191);
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  return BodyOf(text, "--- Vorquelin v" VORQUELIN_VERSION " ");
}

// The texts of the packed messages of a well-formed packet (none in an
// empty file).
std::vector<std::string_view> PackedTexts(std::string_view packet) {
  std::vector<std::string_view> texts;
  if (packet.empty()) return texts;
  std::size_t at = 58;
  while (packet[at] == 2) {
    at += 34;
    for (int field = 0; field < 3; ++field) at = packet.find('\0', at) + 1;
    const std::size_t end = packet.find('\0', at);
    texts.push_back(packet.substr(at, end - at));
    at = end + 1;
  }
  return texts;
}

// The bodies of a packet's messages after its first kept: those were there
// before the run, and another program may have written them.
void AddPackedBodies(std::string_view packet, std::size_t kept, std::vector<std::string>& bodies) {
  const std::vector<std::string_view> texts = PackedTexts(packet);
  FUZZ_CHECK(texts.size() >= kept);
  for (std::size_t index = kept; index < texts.size(); ++index) {
    bodies.push_back(BodyOf(texts[index], "--- Vorquelin(p) v" VORQUELIN_VERSION " "));
  }
}

bool WellFormed(std::string_view packet) {
  PacketWalk walk;
  walk.Take(std::span(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()));
  return walk.Finish() == PacketWalk::Verdict::kWellFormed;
}

bool IsResponseName(std::string_view name) {
  return IsDosFileName(name) && (MatchesWildcard(name, "*.RS?") || MatchesWildcard(name, "BADREQ.TX?"));
}

// Reads the input: a byte, then a counted field.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Text(std::size_t length) {
    length = std::min(length, size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void Write(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The run's console is not the fuzzer's.
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  ::unsetenv("BINKLEY");
  std::string pattern = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) / "vq-fuzz-XXXXXX";
  FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
  g_base = pattern;
  std::atexit([] { fs::remove_all(g_base); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const bool packetMode = flags & 1;
  const fs::path root = g_base / "tree";
  fs::remove_all(root);
  const fs::path bt = root / "bt", inbound = bt / "inbound", netmail = bt / "netmail", outside = root / "outside";
  for (const fs::path& directory : {inbound, netmail, outside}) fs::create_directories(directory);
  const char* end = flags & 2 ? "\n" : "\r\n";
  Write(bt / "Binkley.Cfg", std::string("SYSOP John Doe") + end + "NETMAIL " + netmail.string() + end +
                                "ADDRESS 2:250/104@fidonet" + end);
  Write(outside / "00FA0001.RSP", "outside\r\n");

  while (!input.Empty()) {
    const std::uint8_t kind = input.Byte();
    std::string name = input.Text(input.Byte() % 16);
    const std::string content = input.Text(input.Byte() * 8u);
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != name.npos)
      continue;
    const fs::path in = (kind & 0x80 ? netmail : inbound) / name;
    if (fs::exists(fs::symlink_status(in))) continue;
    switch (kind % 5) {
      case 0:
      case 1:
        Write(in, content);
        break;
      case 2:
        fs::create_directory(in);
        Write(in / "00FA0002.RSP", content);
        break;
      case 3:
        ::mkfifo(in.c_str(), 0600);
        break;
      case 4:
        fs::create_symlink(outside / "00FA0001.RSP", in);
        break;
    }
  }

  const Tree before = Snapshot(root);
  const fs::path saved = fs::current_path();
  fs::current_path(bt);
  {
    const char* argv[] = {"vorquelin", "inbound", "/P"};
    PosixPlatform platform(packetMode ? 3 : 2, argv);
    (void)RunVorquelin(platform);
  }
  fs::current_path(saved);
  const Tree after = Snapshot(root);

  std::vector<std::string> responsesGone, messagesNew;
  for (const auto& [path, what] : before) {
    const auto now = after.find(path);
    if (now != after.end() && now->second == what) continue;
    const fs::path entry(path);
    const std::string name = entry.filename().string();
    const bool inInbound = entry.parent_path() == "bt/inbound";
    if (now == after.end() && inInbound && what[0] == 'f' && IsResponseName(name)) {
      responsesGone.push_back(BodyOf(std::string_view(what).substr(1)));
      continue;
    }
    // A link counts as the file it points to: the link goes, the file stays.
    if (now == after.end() && inInbound && what[0] == 'l' && IsResponseName(name)) {
      const auto target = before.find(fs::path(what.substr(1)).lexically_relative(root).string());
      FUZZ_CHECK(target != before.end() && target->second[0] == 'f');
      responsesGone.push_back(BodyOf(std::string_view(target->second).substr(1)));
      continue;
    }
    if (now == after.end() && (inInbound || entry.parent_path() == "bt/netmail") && IsTemporaryFileName(name)) continue;
    // The packet, replaced by one with the run's messages appended to its
    // own (an empty file has none, and gets a header).
    FUZZ_CHECK(packetMode && inInbound && what[0] == 'f' && now != after.end() && now->second[0] == 'f');
    const std::string_view old = std::string_view(what).substr(1), replaced = std::string_view(now->second).substr(1);
    FUZZ_CHECK(MatchesWildcard(name, "*.PKT") && WellFormed(replaced));
    FUZZ_CHECK(old.empty() || (WellFormed(old) && replaced.starts_with(old.substr(0, old.size() - 2))));
    AddPackedBodies(replaced, PackedTexts(old).size(), messagesNew);
  }
  for (const auto& [path, what] : after) {
    if (before.contains(path)) continue;
    const fs::path entry(path);
    const std::string name = entry.filename().string();
    FUZZ_CHECK(what[0] == 'f');
    // The last MSGID serial given, eight hexadecimal digits and a line end.
    if (entry.parent_path() == "bt/netmail" && name == ".vq-msgid") {
      const std::string_view state = std::string_view(what).substr(1);
      FUZZ_CHECK(state.size() == 9 && state.back() == '\n' &&
                 state.substr(0, 8).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos);
      continue;
    }
    if (entry.parent_path() == "bt/netmail") {
      FUZZ_CHECK(name.ends_with(".msg") && std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; }));
      messagesNew.push_back(StoredBody(std::string_view(what).substr(1)));
    } else {
      FUZZ_CHECK(packetMode && entry.parent_path() == "bt/inbound" && MatchesWildcard(name, "*.PKT"));
      FUZZ_CHECK(WellFormed(std::string_view(what).substr(1)));
      AddPackedBodies(std::string_view(what).substr(1), 0, messagesNew);
    }
  }
  std::sort(responsesGone.begin(), responsesGone.end());
  std::sort(messagesNew.begin(), messagesNew.end());
  FUZZ_CHECK(responsesGone == messagesNew);
  return 0;
}
