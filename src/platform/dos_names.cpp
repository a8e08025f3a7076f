/*
 * Decides by spelling alone, without touching the file system, which names can stand for MS-DOS
 * files, which mean devices, and which are this program's temporaries. The temporary names are
 * built and recognised from one shared prefix and suffix, so the two directions stay in step.
 */
#include "platform/dos_names.h"

#include "platform/dos_wildcard.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kTemporaryPrefix = ".vq-";
constexpr std::string_view kTemporarySuffix = ".tmp";

void AppendDecimal(TemporaryName& name, std::uint32_t value) {
  // Ten digits hold the largest value, 4294967295. They come lowest first and are appended
  // backwards: 207 is stored as 7, 0, 2. The do-while gives 0 its one digit.
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) name.Append(digits[--count]);
}

}  // namespace

bool IsDosFileName(std::string_view name) {
  if (!IsShortName(name)) return false;
  for (char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

bool IsDeviceName(std::string_view name) {
  // With no dot, the whole name is the base; "com1 .txt" gives "com1 ", then "com1".
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualIgnoringCase(base, device)) return true;
  }
  if (base.size() != 4 || base[3] < '1' || base[3] > '9') return false;
  return EqualIgnoringCase(base.substr(0, 3), "COM") || EqualIgnoringCase(base.substr(0, 3), "LPT");
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

static_assert(TemporaryName::kMax >= 4 + 10 + 1 + 10 + 4, "the longest temporary name fits");

TemporaryName TemporaryFileName(std::uint32_t process, std::uint32_t counter) {
  TemporaryName name(kTemporaryPrefix);
  AppendDecimal(name, process);
  name.Append('-');
  AppendDecimal(name, counter);
  name.Append(kTemporarySuffix);
  return name;
}

bool IsTemporaryFileName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  // The prefix and suffix cannot overlap in a name, so the length never goes below zero.
  const std::string_view numbers =
      name.substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  const std::size_t dash = numbers.find('-');
  std::uint32_t process = 0, counter = 0;
  return dash != std::string_view::npos && DigitsValue(numbers.substr(0, dash), 10, UINT32_MAX, process) &&
         DigitsValue(numbers.substr(dash + 1), 10, UINT32_MAX, counter);
}
