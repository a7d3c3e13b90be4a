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
#include "filelist/scan.h"
#include "pc/dos.h"

namespace sauce {

namespace {

constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kLabelColour = 1;
constexpr uint8_t kTextColour = 11;
constexpr uint8_t kFieldColour = 139;  // light cyan on dark grey
constexpr uint8_t kLeft = 22;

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
  SauceRecord updated = entry.Sauce;
  std::fill(updated.Bytes.begin() + SauceRecord::kTitle,
            updated.Bytes.begin() + SauceRecord::kGroup + SauceRecord::kGroupLength, uint8_t{0});
  PutField(updated, SauceRecord::kAuthor, SauceRecord::kAuthorLength, author);
  PutField(updated, SauceRecord::kTitle, SauceRecord::kTitleLength, title);
  PutField(updated, SauceRecord::kGroup, SauceRecord::kGroupLength, group);
  PutField(updated, SauceRecord::kDate, SauceRecord::kDateLength, date);
  PutField(updated, SauceRecord::kId, SauceRecord::kIdLength, SauceRecord::kSauceId);
  PutField(updated, SauceRecord::kVersion, SauceRecord::kVersionLength, SauceRecord::kSauceVersion);

  // The record goes into the file the list showed, all or nothing: the DOS
  // layer checks that the entry's name still leads to the file the scan
  // found, decides from the file's own last bytes where the record goes,
  // and replaces the file whole. A file that cannot take the record
  // (read-only, a pseudo file, a full disk, a size limit) is left exactly
  // as it was and the program goes on. Only after a write that did not
  // happen is the folder read again, so that the list shows what the disk
  // holds: the same entry with its old record, or, when another program
  // has removed or replaced the file meanwhile, the folder as it now is.
  const pc::EndDecision decide = [&](uint64_t size, std::span<const uint8_t> last) {
    return PlanRecordWrite(size, last, updated, hadRecord);
  };
  pc::FileIdentity written;
  if (program.dos().RewriteEnd(entry.Name(), entry.Dir.identity, SauceRecord::kSize, decide, &written) ==
      pc::DosError::kNone) {
    entry.Sauce = updated;
    entry.Dir.identity = written;
  } else {
    filelist::ScanDirectory(program);
  }

  filelist::DrawBrowser(program);
}

pc::EndEdit PlanRecordWrite(uint64_t size, std::span<const uint8_t> last, const SauceRecord& record, bool hadRecord) {
  if (last.size() > size) last = last.last(static_cast<size_t>(size));
  pc::EndEdit edit;
  // The entry's record came from the last scan. A file that has lost its
  // record since must not have its last 128 bytes overwritten: the record
  // is appended then, as to any file without one.
  const bool endsInRecord = last.size() == SauceRecord::kSize &&
                            std::memcmp(last.data(), SauceRecord::kSauceId.data(), SauceRecord::kIdLength) == 0;
  size_t mark = 0;
  if (hadRecord && endsInRecord) {
    edit.keep = size - SauceRecord::kSize;
  } else {
    // Nothing in the file is cut: the end-of-file mark goes behind all of
    // its bytes, unless the file already ends in one.
    edit.keep = size;
    if (last.empty() || last.back() != kEndOfFile) mark = 1;
  }
  edit.tail.assign(mark + SauceRecord::kSize, kEndOfFile);
  std::copy(record.Bytes.begin(), record.Bytes.end(), edit.tail.begin() + static_cast<ptrdiff_t>(mark));
  return edit;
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
