#include "sauce/editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program.h"
#include "display/screen.h"
#include "filelist/browser_screen.h"
#include "pc/dos.h"

namespace sauce {

namespace {

constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kLabelColour = 1;
constexpr uint8_t kTextColour = 11;
constexpr uint8_t kFieldColour = 139;  // light cyan on dark grey
constexpr uint8_t kLeft = 22;

// Writes `data` at `position` in one call and tells whether every byte got
// there. DOS reports a full disk as a short count, not as an error.
bool WriteAt(pc::Dos& dos, uint16_t handle, uint32_t position, std::span<const uint8_t> data) {
  uint32_t at = 0;
  if (dos.Seek(handle, static_cast<int32_t>(position), pc::dosseek::kFromStart, at) != pc::DosError::kNone) {
    return false;
  }
  uint16_t written = 0;
  return dos.Write(handle, data, written) == pc::DosError::kNone && written == data.size();
}

// Cuts the file back to `size` with a write of no bytes there: what a
// failed append may have added goes again.
void CutBack(pc::Dos& dos, uint16_t handle, uint32_t size) {
  uint32_t at = 0;
  uint16_t written = 0;
  if (dos.Seek(handle, static_cast<int32_t>(size), pc::dosseek::kFromStart, at) == pc::DosError::kNone) {
    (void)dos.Write(handle, {}, written);
  }
}

// Puts the record into the file. Every byte the file held before stays:
// a record the file already ends in is overwritten in place, otherwise an
// end-of-file mark (unless the file already ends in one) and the record are
// appended. Returns false, with the file as it was, when any step fails.
bool WriteRecord(pc::Dos& dos, std::string_view name, const SauceRecord& record, bool hadRecord) {
  uint16_t handle = 0;
  if (dos.Open(name, pc::dosaccess::kReadWrite, handle) != pc::DosError::kNone) return false;
  bool ok = false;
  uint32_t size = 0;
  if (dos.Seek(handle, 0, pc::dosseek::kFromEnd, size) == pc::DosError::kNone && size <= INT32_MAX) {
    // The file's last 128 bytes (or all of it, when it is shorter).
    const uint32_t tailLength = std::min<uint32_t>(size, SauceRecord::kSize);
    std::array<uint8_t, SauceRecord::kSize> tail{};
    uint32_t at = 0;
    uint16_t got = 0;
    const bool tailRead =
        dos.Seek(handle, static_cast<int32_t>(size - tailLength), pc::dosseek::kFromStart, at) ==
            pc::DosError::kNone &&
        dos.Read(handle, std::span<uint8_t>(tail.data(), tailLength), got) == pc::DosError::kNone &&
        got == tailLength;
    if (tailRead) {
      // The entry's record came from the last scan. Should the file have
      // changed since and no longer end in a record, overwriting its last
      // 128 bytes would destroy its contents: the record is appended then.
      const bool endsInRecord =
          tailLength == SauceRecord::kSize &&
          std::memcmp(tail.data(), SauceRecord::kSauceId.data(), SauceRecord::kIdLength) == 0;
      if (hadRecord && endsInRecord) {
        const uint32_t start = size - SauceRecord::kSize;
        ok = WriteAt(dos, handle, start, record.Bytes);
        // Put the old record back should only part of the new one land.
        if (!ok) (void)WriteAt(dos, handle, start, tail);
      } else {
        // Nothing in the file is cut: the mark goes behind all its bytes.
        std::vector<uint8_t> appended;
        if (tailLength == 0 || tail[tailLength - 1] != kEndOfFile) appended.push_back(kEndOfFile);
        appended.insert(appended.end(), record.Bytes.begin(), record.Bytes.end());
        ok = WriteAt(dos, handle, size, appended);
      }
      if (!ok) CutBack(dos, handle, size);
    }
  }
  if (dos.Close(handle) != pc::DosError::kNone) ok = false;
  return ok;
}

// Copies a text to the start of a fixed-width field (already zero); never
// more than the field holds.
void PutField(SauceRecord& record, size_t offset, size_t length, std::string_view text) {
  const size_t n = std::min(length, text.size());
  std::memcpy(record.Bytes.data() + offset, text.data(), n);
}

}  // namespace

void EditSauce(core::Program& program) {
  auto& browser = program.Browser;
  // Only a file has a record to edit. Without a selected entry, or on a
  // directory, Alt-E does nothing at all.
  if (browser.Selected < 1 || browser.Selected > browser.Count || browser.Selected > core::kMaxEntries) return;
  core::Entry& entry = program.Table[browser.Selected];
  if (entry.IsDirectory()) return;

  auto& pc = program.pc;
  auto& console = pc.console;
  const bool hadRecord = entry.Sauce.HasId();

  display::DrawBox(pc, 21, 12, 57, 19);
  console.textAttr = kLabelColour;
  display::PutText(pc, filelist::ToDisplayAlphabet("AUTHOR:"), kLeft, 13);
  display::PutText(pc, filelist::ToDisplayAlphabet("SAUCE TITLE:"), kLeft, 15);
  display::PutText(pc, filelist::ToDisplayAlphabet("GROUP:"), kLeft, 17);
  console.textAttr = kTextColour;
  display::PutText(pc, entry.Sauce.Title(), kLeft, 16);
  display::PutText(pc, entry.Sauce.Group(), kLeft, 18);
  display::SetCursorShape(pc, true);

  // Esc in a field gives back the field itself; the next field follows and
  // the record is written in any case.
  console.GotoXY(kLeft, 14);
  const std::string author = display::EditLine(pc, kFieldColour, SauceRecord::kAuthorLength, entry.Sauce.Author());
  console.GotoXY(kLeft, 16);
  const std::string title = display::EditLine(pc, kFieldColour, SauceRecord::kTitleLength, entry.Sauce.Title());
  console.GotoXY(kLeft, 18);
  const std::string group = display::EditLine(pc, kFieldColour, SauceRecord::kGroupLength, entry.Sauce.Group());

  const std::string date = StampSauceDate(program.dos());
  display::SetCursorShape(pc, false);

  // The new record: the texts, the date, the ID and version; every other
  // byte (the file's own size, types, comment count, flags) as it was.
  const SauceRecord previous = entry.Sauce;
  SauceRecord updated = previous;
  std::fill(updated.Bytes.begin() + SauceRecord::kTitle,
            updated.Bytes.begin() + SauceRecord::kGroup + SauceRecord::kGroupLength, uint8_t{0});
  PutField(updated, SauceRecord::kAuthor, SauceRecord::kAuthorLength, author);
  PutField(updated, SauceRecord::kTitle, SauceRecord::kTitleLength, title);
  PutField(updated, SauceRecord::kGroup, SauceRecord::kGroupLength, group);
  PutField(updated, SauceRecord::kDate, SauceRecord::kDateLength, date);
  PutField(updated, SauceRecord::kId, SauceRecord::kIdLength, SauceRecord::kSauceId);
  PutField(updated, SauceRecord::kVersion, SauceRecord::kVersionLength, SauceRecord::kSauceVersion);

  // A file that cannot take the record (read-only, vanished, a full disk)
  // is left exactly as it was and the program goes on; the entry then keeps
  // the record it had, which is what the file still holds.
  entry.Sauce = updated;
  if (!WriteRecord(program.dos(), entry.Name(), updated, hadRecord)) entry.Sauce = previous;

  filelist::DrawBrowser(program);
}

std::string StampSauceDate(pc::Dos& dos) {
  const pc::DosDate today = dos.GetDate();
  std::string text = std::to_string(today.year);
  if (today.month < 10) text += '0';
  text += std::to_string(today.month);
  if (today.day < 10) text += '0';
  text += std::to_string(today.day);
  return text;
}

}  // namespace sauce
