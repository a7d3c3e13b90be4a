// An art file read through DOS, as both viewers' loaders read it.
#pragma once

#include <cstdint>
#include <string_view>

#include "ansi/byte_reader.h"

namespace pc {
class Dos;
}

namespace ansi {

// Opens the file (relative to DOS's current directory) read-only and closes
// it when destroyed. The loader asks for a chunk at a time and stops asking
// once the text has ended, so a huge file is never read past its end of
// text, and a device or FIFO (which the DOS layer reads as empty) cannot
// hold a viewer up.
//
// A file that cannot be opened (removed since the scan, no permission) reads
// as empty, and a read that fails part of the way reads as the end of the
// file: what came before it stays on the page. Under the default checking
// either would end the whole program with a run-time error; losing the
// browser over one unreadable file helps no one, so a viewer shows what
// there is (an empty page at worst) and returns as usual.
class DosFileReader : public ByteReader {
 public:
  // dos may be null (a PC without a disk): the file then reads as empty.
  DosFileReader(pc::Dos* dos, std::string_view name);
  ~DosFileReader() override;
  DosFileReader(const DosFileReader&) = delete;
  DosFileReader& operator=(const DosFileReader&) = delete;

  bool Opened() const { return opened_; }
  size_t Read(std::span<uint8_t> buffer) override;

 private:
  pc::Dos* dos_;
  uint16_t handle_ = 0;
  bool opened_ = false;
  bool failed_ = false;
};

}  // namespace ansi
