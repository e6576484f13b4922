#include "platform/pdf_render/page_buffer.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::pdf_render {

void PageBuffer::take(PageBuffer& other) {
  fd_ = other.fd_;
  device_ = other.device_;
  inode_ = other.inode_;
  data_ = other.data_;
  mapped_ = other.mapped_;
  writable_ = other.writable_;
  size_ = other.size_;
  other.fd_ = -1;
  other.data_ = nullptr;
  other.mapped_ = 0;
}

void PageBuffer::unmap() {
  if (data_) munmap(data_, mapped_);
  data_ = nullptr;
  mapped_ = 0;
}

void PageBuffer::release() {
  unmap();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool PageBuffer::adopt(int fd) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) close(fd);
    release();
    return false;
  }
  if (fd_ >= 0 && info.st_dev == device_ && info.st_ino == inode_) {
    close(fd);
  } else {
    release();
    fd_ = fd;
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  // The other side may have sized the file anew since it was mapped here.
  size_ = static_cast<size_t>(info.st_size);
  return true;
}

bool PageBuffer::create(size_t bytes) {
  release();
  const int fd = memfd_create("vx-page", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return false;
  }
  return adopt(fd);
}

void* PageBuffer::map(size_t bytes, bool writable) {
  if (fd_ < 0 || bytes == 0) return nullptr;
  size_t size = size_;
  if (size < bytes || size / 2 > bytes) {
    // The writer sizes the file to the page: grown for a larger one, cut
    // for one far smaller (a huge page's memory is not held for small ones).
    if (!writable || ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
      release();
      return nullptr;
    }
    size = size_ = bytes;
  }
  if (data_ && mapped_ == size && writable_ == writable) return data_;
  unmap();
  // Populated at once: one call instead of a fault per 4 KiB page.
  void* data = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
  if (data == MAP_FAILED) {
    release();
    return nullptr;
  }
  data_ = data;
  mapped_ = size;
  writable_ = writable;
  return data_;
}

}  // namespace vx::pdf_render
