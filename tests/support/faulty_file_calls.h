// Host file calls that fail on purpose, for testing what a rewrite leaves
// behind when the disk fills up, the file size limit is reached or the
// device reports an error, once or again during the repair.
#pragma once

#include <algorithm>
#include <cerrno>
#include <string>

#include "pc/file_rewrite.h"

namespace testsupport {

class FaultyFileCalls : public pc::HostFileCalls {
 public:
  // Which calls fail. Writes are every call that puts file data on the
  // disk (WriteAt and CopyRange) counted together from 1.
  int failWrite = 0;          // this write fails (0: none)
  bool shortWrite = false;    // ... puts half of its bytes down instead, and the next write fails
  bool failAfterwards = false;  // every later write, truncate, sync and unlink fails too
  int error = ENOSPC;
  bool failCreate = false;    // no temporary file can be made (EACCES)
  bool failSync = false;      // every sync fails (EIO)
  bool failRename = false;    // the rename fails (EIO)

  int writes = 0;  // data calls seen so far

  int CreateTemporary(const std::string& folder, const std::string& prefix, std::string& path) override {
    if (failCreate) return Fail(EACCES);
    return HostFileCalls::CreateTemporary(folder, prefix, path);
  }
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override {
    if (const ssize_t shortened = Data(size); shortened >= 0) {
      return shortened == 0 ? Fail(error) : HostFileCalls::WriteAt(fd, data, static_cast<size_t>(shortened), offset);
    }
    return HostFileCalls::WriteAt(fd, data, size, offset);
  }
  ssize_t CopyRange(int from, off_t fromOffset, int to, off_t toOffset, size_t size) override {
    // Small steps, so that a copy takes several calls and each can fail.
    size = std::min<size_t>(size, 4096);
    if (const ssize_t shortened = Data(size); shortened >= 0) {
      return shortened == 0 ? Fail(error) : HostFileCalls::CopyRange(from, fromOffset, to, toOffset, static_cast<size_t>(shortened));
    }
    return HostFileCalls::CopyRange(from, fromOffset, to, toOffset, size);
  }
  int Truncate(int fd, off_t size) override {
    if (failing_) return Fail(error);
    return HostFileCalls::Truncate(fd, size);
  }
  int Sync(int fd) override {
    if (failing_ || failSync) return Fail(EIO);
    return HostFileCalls::Sync(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (failRename) return Fail(EIO);
    return HostFileCalls::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    if (failing_) return Fail(EIO);
    return HostFileCalls::Unlink(path);
  }

 private:
  static int Fail(int e) {
    errno = e;
    return -1;
  }
  // -1: the call goes through whole; 0: it fails; n: only n bytes go.
  ssize_t Data(size_t size) {
    ++writes;
    if (failing_) return 0;
    if (failNext_) {
      failNext_ = false;
      failing_ = failAfterwards;
      return 0;
    }
    if (writes != failWrite) return -1;
    if (shortWrite && size > 1) {
      failNext_ = true;
      return static_cast<ssize_t>(size / 2);
    }
    failing_ = failAfterwards;
    return 0;
  }
  bool failing_ = false;
  bool failNext_ = false;
};

}  // namespace testsupport
