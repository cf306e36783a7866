/*
 * Keeps a byte block whose unwritten bytes read zero and which only grows. Small blocks live on
 * the heap. On Linux, a block of 256 KiB or more becomes an anonymous mapping that later grows in
 * place through mremap. Copying builds a block of the same size, and moving leaves the source
 * empty.
 */
#include "simulator/herd/table_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define KALVO_TABLE_MAPPINGS 1
#endif

namespace herd {

namespace {

#if KALVO_TABLE_MAPPINGS
// From this many bytes a block is a mapping of its own.
constexpr std::size_t kMapFrom = 256 * 1024;

// Rounds up to whole pages; with 4096-byte pages, 300000 bytes become 303104.
std::size_t whole_pages(std::size_t bytes) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}
#endif

}  // namespace

TableMemory::TableMemory(const TableMemory& other) {
  grow_to(other.size_);
  if (size_ > 0) std::memcpy(data_, other.data_, size_);
}

TableMemory& TableMemory::operator=(const TableMemory& other) {
  if (this != &other) {
    // Copy first, then move in: if the copy throws bad_alloc, *this stays as it was.
    TableMemory copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TableMemory::TableMemory(TableMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

TableMemory& TableMemory::operator=(TableMemory&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

TableMemory::~TableMemory() {
  release();
}

// Bytes from size_ to capacity_ are zero: a block is never written beyond its size, fresh pages
// of a mapping are zero, and the heap's new bytes are zeroed when claimed.
void TableMemory::grow_to(std::size_t bytes) {
  if (bytes <= size_) return;
  if (bytes <= capacity_) {
    size_ = bytes;
    return;
  }
  // Capacity at least doubles: with capacity 1000, a request for 1200 bytes claims 2000.
  std::size_t want = std::max(bytes, 2 * capacity_);
#if KALVO_TABLE_MAPPINGS
  if (want >= kMapFrom) {
    want = whole_pages(want);
    void* p;
    if (mapped_) {
      p = mremap(data_, capacity_, want, MREMAP_MAYMOVE);
      if (p == MAP_FAILED) throw std::bad_alloc();
    } else {
      p = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      // Moving from heap to mapping copies only the used bytes, since the fresh pages are already
      // zero.
      if (size_ > 0) std::memcpy(p, data_, size_);
      std::free(data_);
      mapped_ = true;
    }
    data_ = p;
    capacity_ = want;
    size_ = bytes;
    return;
  }
#endif
  void* p = std::realloc(data_, want);
  if (p == nullptr) throw std::bad_alloc();
  // realloc leaves new bytes unset, so they are zeroed from the old capacity up, which keeps the
  // zero invariant.
  std::memset(static_cast<char*>(p) + capacity_, 0, want - capacity_);
  data_ = p;
  capacity_ = want;
  size_ = bytes;
}

void TableMemory::release() noexcept {
#if KALVO_TABLE_MAPPINGS
  // A mapping must be unmapped with its full mapped length, capacity_, not size_.
  if (mapped_)
    munmap(data_, capacity_);
  else
#endif
    std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  mapped_ = false;
}

}  // namespace herd
