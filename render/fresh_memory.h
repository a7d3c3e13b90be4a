// Objects in memory fresh from the system.
//
// A short process pays for every page of memory it touches: the first
// write to each costs a fault (about 2 microseconds here), and more pages
// make its exit slower too. The C library's allocator clears what it hands
// out of its own heap, page by page, while memory mapped from the system is
// all zero without being written. A page of art (64000 bytes) held this way
// costs only the pages of the rows a file writes.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <type_traits>

namespace render {

// One object of an aggregate type, all bytes zero, as value-initialising
// it would leave it: such a type's objects begin to exist in memory that
// holds their bytes, without a constructor writing them.
template <typename T>
class FreshObject {
  static_assert(std::is_aggregate_v<T> && std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  FreshObject() {
    void* memory = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    object_ = std::launder(static_cast<T*>(memory));
  }
  ~FreshObject() { munmap(object_, sizeof(T)); }
  FreshObject(const FreshObject&) = delete;
  FreshObject& operator=(const FreshObject&) = delete;

  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }

 private:
  T* object_;
};

}  // namespace render
