// Calling code that must never wait on a FIFO: run on a thread of its own,
// so that code which does wait shows as a failure instead of a test that
// never ends. A call still waiting after a generous while is let go by
// opening the FIFO for writing (and closing it: the reader then sees its
// end).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace testing_support {

template <typename Call>
auto CallWithoutWaitingOn(const std::string& fifo, Call call) {
  auto result = std::async(std::launch::async, std::move(call));
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "waited on the FIFO " << fifo;
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
    }
  }
  return result.get();
}

}  // namespace testing_support
