// The memory under a table of the herd database: a block of bytes that only grows, whose bytes
// read zero until written.
//
// A large block is a mapping of its own, which grows by moving its pages rather than copying them
// (Linux's mremap): while the animal table grows by the year's young stock, the old and the new
// table are never held side by side, and a table's memory goes back to the system the moment it
// is released. Capacity grows geometrically, so a table filled row by row is cheap; pages not
// yet written are not claimed. A small block lives on the heap.
#pragma once

#include <cstddef>

namespace herd {

class TableMemory {
 public:
  TableMemory() = default;
  TableMemory(const TableMemory& other);
  TableMemory& operator=(const TableMemory& other);
  TableMemory(TableMemory&& other) noexcept;
  TableMemory& operator=(TableMemory&& other) noexcept;
  ~TableMemory();

  // Grows the block to `bytes` (never shrinks it); the new bytes read zero. Out of memory:
  // std::bad_alloc, the block unchanged.
  void grow_to(std::size_t bytes);
  // Gives the memory back; the block is empty.
  void release() noexcept;

  void* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Bytes held without being part of the block yet (all zero).
  std::size_t capacity() const { return capacity_; }
  // Whether the block is a mapping of its own.
  bool mapped() const { return mapped_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

}  // namespace herd
