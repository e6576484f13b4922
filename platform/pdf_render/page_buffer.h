// A rendered page's memfd together with a mapping of it that is kept from
// page to page. The worker fills one and the daemon reads it; both keep
// their mapping while the memfd goes back and forth, since mapping tens of
// megabytes afresh for every page costs more than drawing it (each 4 KiB
// page of a new mapping is faulted in again). One thread at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace vx::pdf_render {

class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer() { release(); }
  PageBuffer(PageBuffer&& other) noexcept { take(other); }
  PageBuffer& operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // Takes over `fd` (and reads the file's size, which the other side may
  // have changed): a memfd that is this buffer's own file again (sent
  // back and forth) is closed and the mapping stays; another one replaces
  // the buffer. False (and `fd` closed, the buffer empty) when it cannot be
  // looked at.
  bool adopt(int fd);
  // A new memfd of `bytes` in place of the buffer.
  bool create(size_t bytes);
  // A mapping of the whole file, which holds at least `bytes`: the kept one
  // while the file keeps its size. A writer sizes the file to `bytes` when
  // it is smaller or more than twice as large; a reader fails on a file
  // smaller than `bytes`. Null on failure (the buffer then empty).
  void* map(size_t bytes, bool writable);

  int fd() const { return fd_; }
  bool empty() const { return fd_ < 0; }
  void release();

 private:
  void take(PageBuffer& other);
  void unmap();

  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  size_t size_ = 0;  // the file's, as adopt read it or map set it
  void* data_ = nullptr;
  size_t mapped_ = 0;
  bool writable_ = false;
};

}  // namespace vx::pdf_render
