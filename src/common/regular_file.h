#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vardel {

// Opens `path` for reading in binary mode only when it names a regular file;
// a symbolic link is followed and must end in one. A FIFO is refused without
// waiting for a writer, as are devices (a link to /dev/zero would never end),
// sockets and folders. Returns the open stream and stores its size in
// `size`; returns null with `why` set to the reason ("it is a folder", the
// system's error text) otherwise.
std::FILE* openRegularFile(const std::string& path, uint64_t& size, std::string& why);

}  // namespace vardel
