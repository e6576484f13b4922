/*
 * Moves bytes between a caller's buffer and either a growing block of memory or a Linux file
 * descriptor. The helpers of the base class use nothing but the virtual Read, Write and Seek, so
 * both kinds of stream share them. Reads and writes both advance the same position, and a file
 * stays open from construction to destruction.
 */
#include "platform/classes/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/classes/classes_errors.h"
#include "platform/text/text_convert.h"

int64_t TStream::Position() { return Seek(0, soCurrent); }

void TStream::SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }

int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EReadError("stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EWriteError("stream write error");
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  int64_t size = static_cast<int64_t>(data_.size());
  // Seek may leave the position past the end; the difference is then negative and clamps to 0.
  // With 10 bytes, position 8 and Count 5, n is 2.
  int64_t n = std::clamp<int64_t>(size - position_, 0, std::max<int64_t>(Count, 0));
  if (n > 0) std::memcpy(Buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  size_t end = static_cast<size_t>(position_ + Count);
  // The buffer grows only when the write ends past it; resize fills a gap left by an earlier Seek
  // with zero bytes.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, Buffer, static_cast<size_t>(Count));
  position_ += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? position_ : static_cast<int64_t>(data_.size());
  position_ = std::max<int64_t>(base + Offset, 0);
  return position_;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

TFileStream::TFileStream(const std::u16string& FileName, uint16_t Mode) {
  std::string path = vx::utf16_to_utf8(FileName);
  if (Mode == fmCreate) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
      throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    return;
  }
  // The low two bits hold the access, so sharing bits drop out: 0x0042 & 3 is 2, read and write.
  // fmCreate has to be tested as a whole before this, because its low bits equal fmOpenRead.
  int access = Mode & 3;
  int flags = access == fmOpenWrite ? O_WRONLY : access == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    ssize_t n = ::read(fd_, static_cast<char*>(Buffer) + done, static_cast<size_t>(Count - done));
    // A signal can interrupt the call before a byte has moved, so it is repeated; end of file or
    // another error ends the loop with a short count.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(Buffer) + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(Offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}
