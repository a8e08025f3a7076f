// A whole run of the program on a real scratch tree whose names, contents
// and subdirectories come from the input, beside claims a killed run left,
// an existing MSGID state and responses another process holds open, with
// the system's fast paths refused or one operation that changes files
// failing. Afterwards: the exit code is 0 or 1, and 0 only when no
// response is left; nothing outside the inbound and netmail directories
// changed, no subdirectory was touched, only regular 8.3 response files
// (under their names or claims) and stale temporaries went; each response
// that went has a new message holding its bytes without their NULs, and
// each new message is of a response: exactly one each when nothing failed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "output/packet_walk.h"
#include "platform/dos_names.h"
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

// The last MSGID serial given: eight hexadecimal digits and a line end.
bool IsMsgIdState(std::string_view state) {
  return state.size() == 9 && state.back() == '\n' &&
         state.substr(0, 8).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

constexpr std::string_view kClaimPrefix = ".vq-claim-";

// The response a claim of this program's spelling stands for, or empty:
// ".vq-claim-", a number from 1 to 99, "." and a response's name.
std::string_view ClaimedName(std::string_view name) {
  if (!EqualIgnoringCase(name.substr(0, kClaimPrefix.size()), kClaimPrefix)) return {};
  name.remove_prefix(kClaimPrefix.size());
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot > 2 || name[0] == '0' || name.substr(0, dot).find_first_not_of("0123456789") != name.npos) {
    return {};
  }
  const std::string_view response = name.substr(dot + 1);
  return IsResponseName(response) ? response : std::string_view();
}

// The response a regular file of the inbound directory is, under its name
// or a claim; empty when it is none.
std::string_view ResponseOf(std::string_view name) { return IsResponseName(name) ? name : ClaimedName(name); }

// The run's platform, with the system's fast paths refused as the flags
// say, and the failAt-th of the operations that change files failing (0:
// none), as on a full disk or a failing device.
class FaultyPlatform final : public PosixPlatform {
 public:
  FaultyPlatform(int argc, const char* const* argv, std::uint8_t flags, int failAt)
      : PosixPlatform(argc, argv), noUnnamed_(flags & 4), noLeases_(flags & 8), noExchange_(flags & 16),
        failAt_(failAt) {}
  bool Injected() const { return injected_; }

  SystemError CreateUnnamedTemporary(DirectoryHandle directory, FileHandle& file) override {
    if (noUnnamed_) return DosError::kInvalidFunction;
    return Fails() ? kFault : PosixPlatform::CreateUnnamedTemporary(directory, file);
  }
  SystemError TakeLease(FileHandle file) override {
    return noLeases_ ? SystemError(DosError::kInvalidFunction) : PosixPlatform::TakeLease(file);
  }
  SystemError Exchange(DirectoryHandle directory, std::string_view first, std::string_view second) override {
    if (noExchange_) return DosError::kInvalidFunction;
    return Fails() ? kFault : PosixPlatform::Exchange(directory, first, second);
  }
  SystemError Write(FileHandle file, std::span<const std::uint8_t> bytes) override {
    return Fails() ? kFault : PosixPlatform::Write(file, bytes);
  }
  SystemError WriteAt(FileHandle file, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return Fails() ? kFault : PosixPlatform::WriteAt(file, offset, bytes);
  }
  SystemError Truncate(FileHandle file, std::uint64_t size) override {
    return Fails() ? kFault : PosixPlatform::Truncate(file, size);
  }
  SystemError Sync(FileHandle file) override { return Fails() ? kFault : PosixPlatform::Sync(file); }
  SystemError SyncTogether(std::span<const FileHandle> files, DirectoryHandle directory, std::size_t& synced,
                           SystemError& directoryError) override {
    if (!Fails()) return PosixPlatform::SyncTogether(files, directory, synced, directoryError);
    // Nothing of it is known to be durable.
    synced = 0;
    directoryError = directory.IsOpen() ? kFault : SystemError();
    return kFault;
  }
  // A close that fails still lets the descriptor go.
  SystemError Close(FileHandle file) override {
    const SystemError closed = PosixPlatform::Close(file);
    return Fails() ? kFault : closed;
  }
  SystemError SyncDirectory(DirectoryHandle directory) override {
    return Fails() ? kFault : PosixPlatform::SyncDirectory(directory);
  }
  SystemError Rename(DirectoryHandle directory, std::string_view from, std::string_view to) override {
    return Fails() ? kFault : PosixPlatform::Rename(directory, from, to);
  }
  SystemError LinkIntoPlace(DirectoryHandle directory, FileHandle file, std::string_view name) override {
    return Fails() ? kFault : PosixPlatform::LinkIntoPlace(directory, file, name);
  }
  SystemError MoveIntoPlace(DirectoryHandle directory, std::string_view temporary, std::string_view name,
                            bool replace) override {
    return Fails() ? kFault : PosixPlatform::MoveIntoPlace(directory, temporary, name, replace);
  }
  SystemError Delete(DirectoryHandle directory, std::string_view name) override {
    return Fails() ? kFault : PosixPlatform::Delete(directory, name);
  }

 private:
  static constexpr SystemError kFault = SystemError::Posix(DosError::kWriteFault, EIO);
  bool Fails() {
    if (++calls_ != failAt_) return false;
    injected_ = true;
    return true;
  }

  const bool noUnnamed_;
  const bool noLeases_;
  const bool noExchange_;
  const int failAt_;
  int calls_ = 0;
  bool injected_ = false;
};

using Responses = std::multiset<std::pair<std::string, std::string>>;

// The response files of the inbound directory, under their names or
// claims: the name they stand for and their content. One that went back
// from its claim to its name is the same response.
Responses ResponsesOf(const Tree& tree) {
  Responses responses;
  for (const auto& [path, what] : tree) {
    const fs::path entry(path);
    const std::string name = entry.filename().string();
    const std::string_view response = ResponseOf(name);
    if (entry.parent_path() == "bt/inbound" && what[0] == 'f' && !response.empty()) {
      responses.emplace(std::string(response), what.substr(1));
    }
  }
  return responses;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The run's console is not the fuzzer's.
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  ::unsetenv("BINKLEY");
  const fs::path scratch = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  // A sanitizer's report ends the process with no clean-up: the trees of
  // processes that are gone are removed here.
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("vq-fuzz-")) continue;
    const int pid = std::atoi(name.c_str() + 8);
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path());
  }
  std::string pattern = scratch / ("vq-fuzz-" + std::to_string(::getpid()) + "-XXXXXX");
  FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
  g_base = pattern;
  // A failed check aborts, and no exit handler runs then.
  g_fuzzCleanUp = [] {
    std::error_code ignored;
    fs::remove_all(g_base, ignored);
  };
  std::atexit(g_fuzzCleanUp);
  return 0;
}

// The input: a byte of flags (bit 0: packet mode; bit 1: the configuration
// ends its lines in LF; bits 2 to 4: no unnamed temporaries, no leases, no
// exchange), the number of the operation that fails (0: none), then
// entries: a kind, a name's length and the name, a content's length in
// 8-byte units and the content. A kind's bit 7 puts the entry in the
// netmail directory, not the inbound; bit 6 puts a file under a claim
// whose number is the high half of the name's length byte; bit 5 gives its
// content one byte more (a MSGID state has 9); the rest modulo 6 is what
// it is: a file, a directory holding a response, a FIFO, a link to a
// response outside, or a file another process holds open for the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const int failAt = input.Byte();
  const bool packetMode = flags & 1;
  const fs::path root = g_base / "tree";
  fs::remove_all(root);
  const fs::path bt = root / "bt", inbound = bt / "inbound", netmail = bt / "netmail", outside = root / "outside";
  for (const fs::path& directory : {inbound, netmail, outside}) fs::create_directories(directory);
  const char* end = flags & 2 ? "\n" : "\r\n";
  Write(bt / "Binkley.Cfg", std::string("SYSOP John Doe") + end + "NETMAIL " + netmail.string() + end +
                                "ADDRESS 2:250/104@fidonet" + end);
  Write(outside / "00FA0001.RSP", "outside\r\n");

  std::vector<int> heldOpen;
  while (!input.Empty()) {
    const std::uint8_t kind = input.Byte();
    const std::uint8_t nameLength = input.Byte();
    std::string name = input.Text(nameLength % 16);
    const std::string content = input.Text(input.Byte() * 8u + (kind & 0x20 ? 1 : 0));
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != name.npos)
      continue;
    const int type = (kind & 0x1f) % 6;
    const bool file = type == 0 || type == 1 || type == 5;
    if (file && (kind & 0x40)) name = std::string(kClaimPrefix) + std::to_string(nameLength >> 4) + "." + name;
    const fs::path in = (kind & 0x80 ? netmail : inbound) / name;
    if (fs::exists(fs::symlink_status(in))) continue;
    switch (type) {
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
      case 5:
        // As a mailer that is still writing it would.
        Write(in, content);
        heldOpen.push_back(::open(in.c_str(), O_RDONLY));
        break;
    }
  }

  const Tree before = Snapshot(root);
  const fs::path saved = fs::current_path();
  fs::current_path(bt);
  int exitCode = 0;
  bool injected = false;
  {
    const char* argv[] = {"vorquelin", "inbound", "/P"};
    FaultyPlatform platform(packetMode ? 3 : 2, argv, flags, failAt);
    exitCode = RunVorquelin(platform);
    injected = platform.Injected();
  }
  for (const int held : heldOpen) ::close(held);
  fs::current_path(saved);
  const Tree after = Snapshot(root);
  FUZZ_CHECK(exitCode == 0 || exitCode == 1);

  const Responses responsesBefore = ResponsesOf(before), responsesAfter = ResponsesOf(after);
  FUZZ_CHECK(std::includes(responsesBefore.begin(), responsesBefore.end(), responsesAfter.begin(),
                           responsesAfter.end()));
  // A run that ends well leaves no response it could have converted.
  for (const auto& [response, content] : responsesAfter) FUZZ_CHECK(exitCode != 0 || IsDeviceName(response));
  Responses gone;
  std::set_difference(responsesBefore.begin(), responsesBefore.end(), responsesAfter.begin(), responsesAfter.end(),
                      std::inserter(gone, gone.end()));
  std::vector<std::string> responsesGone, messagesNew;
  for (const auto& [response, content] : gone) responsesGone.push_back(BodyOf(content));

  for (const auto& [path, what] : before) {
    const auto now = after.find(path);
    if (now != after.end() && now->second == what) continue;
    const fs::path entry(path);
    const std::string name = entry.filename().string();
    const bool inInbound = entry.parent_path() == "bt/inbound";
    if (inInbound && what[0] == 'f' && !ResponseOf(name).empty()) continue;
    // A link counts as the file it points to: the link goes, the file stays.
    if (now == after.end() && inInbound && what[0] == 'l' && IsResponseName(name)) {
      const auto target = before.find(fs::path(what.substr(1)).lexically_relative(root).string());
      FUZZ_CHECK(target != before.end() && target->second[0] == 'f');
      responsesGone.push_back(BodyOf(std::string_view(target->second).substr(1)));
      continue;
    }
    if (now == after.end() && (inInbound || entry.parent_path() == "bt/netmail") && IsTemporaryFileName(name)) continue;
    // A failed write of the MSGID state is said, and costs only its serials.
    if (now != after.end() && entry.parent_path() == "bt/netmail" && name == ".vq-msgid") {
      FUZZ_CHECK(now->second[0] == 'f' && (injected || IsMsgIdState(std::string_view(now->second).substr(1))));
      continue;
    }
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
    const bool inInbound = entry.parent_path() == "bt/inbound", inNetmail = entry.parent_path() == "bt/netmail";
    FUZZ_CHECK(what[0] == 'f');
    if (inInbound && !ResponseOf(name).empty()) continue;
    // Made before the first claim, it is empty where the run gave no serial.
    if (inNetmail && name == ".vq-msgid") {
      FUZZ_CHECK(injected || what.size() == 1 || IsMsgIdState(std::string_view(what).substr(1)));
      continue;
    }
    // A temporary that could not be removed is the next run's to remove.
    if (injected && (inInbound || inNetmail) && IsTemporaryFileName(name)) continue;
    if (inNetmail) {
      FUZZ_CHECK(name.ends_with(".msg") && std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; }));
      messagesNew.push_back(StoredBody(std::string_view(what).substr(1)));
    } else {
      FUZZ_CHECK(packetMode && inInbound && MatchesWildcard(name, "*.PKT"));
      FUZZ_CHECK(WellFormed(std::string_view(what).substr(1)));
      AddPackedBodies(std::string_view(what).substr(1), 0, messagesNew);
    }
  }
  std::sort(responsesGone.begin(), responsesGone.end());
  std::sort(messagesNew.begin(), messagesNew.end());
  if (!injected) {
    FUZZ_CHECK(responsesGone == messagesNew);
    return 0;
  }
  // After a failure a message may come twice: once now, and again from the
  // response that stayed. None is lost, and none is of nothing.
  FUZZ_CHECK(std::includes(messagesNew.begin(), messagesNew.end(), responsesGone.begin(), responsesGone.end()));
  std::vector<std::string> extra, kept;
  std::set_difference(messagesNew.begin(), messagesNew.end(), responsesGone.begin(), responsesGone.end(),
                      std::back_inserter(extra));
  for (const auto& [response, content] : responsesAfter) kept.push_back(BodyOf(content));
  std::sort(kept.begin(), kept.end());
  FUZZ_CHECK(std::includes(kept.begin(), kept.end(), extra.begin(), extra.end()));
  return 0;
}
