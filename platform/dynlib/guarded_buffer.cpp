#include "platform/dynlib/guarded_buffer.h"

#include <new>

namespace vx::dynlib {

GuardedBuffer::GuardedBuffer(std::size_t size) { Reset(size); }
GuardedBuffer::~GuardedBuffer() { release(); }
GuardedBuffer::GuardedBuffer(GuardedBuffer&& other) noexcept { *this = std::move(other); }
GuardedBuffer& GuardedBuffer::operator=(GuardedBuffer&&) noexcept { return *this; }
void GuardedBuffer::Reset(std::size_t) { throw std::bad_alloc(); }
void GuardedBuffer::release() {}

}  // namespace vx::dynlib
