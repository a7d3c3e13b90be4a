// Editing the SAUCE record of the selected file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/file_rewrite.h"
#include "sauce/sauce.h"

namespace pc {
class Dos;
}
namespace core {
struct Program;
}

namespace sauce {

void EditSauce(core::Program& program);
// Where a new record goes in a file of `size` bytes whose last bytes (up to
// 128; all of them for a shorter file) are `last`: over the file's own
// record when the entry had one and the file still ends in one, otherwise
// behind all of the file's bytes and an end-of-file mark (the file's own
// last byte when that is one).
pc::EndEdit PlanRecordWrite(uint64_t size, std::span<const uint8_t> last, const SauceRecord& record, bool hadRecord);
// Today's date from DOS as eight digits CCYYMMDD.
std::string StampSauceDate(pc::Dos& dos);

}  // namespace sauce
