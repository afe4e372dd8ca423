#pragma once
// Runs work that may block in the kernel (a hung camera driver) on a thread of
// its own and stops waiting for it after a limit. A call that runs past the
// limit is abandoned, not stopped: its thread ends whenever the call returns.

#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace lumetra::capture {

template <class T, class Work>
std::expected<T, std::string> run_with_time_limit(Work work, std::chrono::nanoseconds limit,
                                                  std::string_view timed_out_text) {
  auto promise = std::make_shared<std::promise<std::expected<T, std::string>>>();
  auto result = promise->get_future();
  try {
    std::thread([promise, work = std::move(work)]() mutable {
      promise->set_value(work());
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (result.wait_for(limit) != std::future_status::ready) {
    return std::unexpected(std::string(timed_out_text));
  }
  return result.get();
}

}  // namespace lumetra::capture
