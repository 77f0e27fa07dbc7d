#pragma once

#include <cstddef>
#include <vector>

namespace vardel {

// Asks the kernel to back [data, data + bytes) with huge pages when it is
// first touched. Fresh memory costs most at its first touch, page by page;
// a 2 MB page pays that once for 512 small ones. A hint: ignored where
// unsupported, and for blocks too small to hold a huge page.
void adviseHugePages(void* data, size_t bytes);

// Makes room for `count` elements in `v`. A vector that must grow gets a
// fresh block, advised for huge pages before anything is written to it;
// one that is large enough keeps its block.
template <typename T, typename Allocator>
void reserveWithHugePages(std::vector<T, Allocator>& v, size_t count) {
    if (v.capacity() >= count) return;
    std::vector<T, Allocator>().swap(v);
    v.reserve(count);
    adviseHugePages(v.data(), count * sizeof(T));
}

}  // namespace vardel
