#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace velloscape::platform::runtime {

namespace asio = boost::asio;

// The process-wide asynchronous run time: one io_context, created on first use
// and run by one thread per logical processor until the process ends. Tasks are
// started on it with co_spawn(..., detached).
asio::io_context& shared();

// The blocking pool: file writes and waits for child processes go here, never
// onto a run-time thread.
asio::thread_pool& blocking_pool();

}  // namespace velloscape::platform::runtime
