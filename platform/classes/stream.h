// The class library's byte streams, as far as the lists need them: the
// abstract TStream, the in-memory TMemoryStream and the OS file TFileStream.
// One stream per thread at a time; no locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/object.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Open modes of TFileStream: an access part plus a sharing part. Sharing
// parts are accepted for compatibility; Linux has no share modes.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TStream : public TObject {
 public:
  // Reads / writes up to Count bytes; returns how many were moved.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position();
  void SetPosition(int64_t Pos);
  int64_t Size();
  // All or nothing: EReadError / EWriteError when fewer bytes moved.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  const std::vector<char>& Memory() const { return data_; }
  // Empties the stream; the position goes to 0.
  void Clear();

 private:
  std::vector<char> data_;
  int64_t position_ = 0;
};

class TFileStream : public TStream {
 public:
  // FileName is converted to UTF-8 for the OS. Raises EFCreateError
  // (fmCreate) or EFOpenError with the OS reason.
  TFileStream(const std::u16string& FileName, uint16_t Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

 private:
  int fd_ = -1;
};
