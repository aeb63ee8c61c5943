// new_hook.cc - every form of the global operator new and delete, over
// malloc and free, with the armed failure of new_hook.h.  All of them go
// through the one pair below, so nothing allocated by one form is
// released by another.
#include "tests/faults/new_hook.h"

#include <cstdlib>
#include <new>

#include "platform/fault_counter.h"

namespace {

fault::Counter hook;

// A block of size bytes, or null when the armed hook says this one fails.
void* block(std::size_t size) {
  if (hook.fails()) return nullptr;
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

namespace faults {

void newHookArm(long nth, bool sticky) { hook.arm(nth, sticky); }

long newHookFired() { return hook.fired; }

}  // namespace faults

void* operator new(std::size_t size) {
  void* p = block(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return block(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return block(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
