#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace vardel::test {

// Runs `read` with a deadline, so that a reader that blocks on the FIFO
// `fifo` fails the test instead of hanging it: the block is reported and
// released by opening the FIFO's writing end for a moment.
template <typename Read>
auto readWithin(Read read, const std::string& fifo) {
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << "the reader blocked on the FIFO " << fifo;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    return result.get();
}

}  // namespace vardel::test
