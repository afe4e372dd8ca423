#pragma once
// A pool of SQLite connections shared by every part of the program. Copies of
// a Pool are handles to the same connections. A caller leases a connection for
// the span of one statement or one transaction; the lease gives it back when
// it goes out of scope. Callers that find every connection in use wait in
// arrival order, up to the acquire limit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "infrastructure/db/connection.h"
#include "infrastructure/db/error.h"
#include "infrastructure/db/param.h"

namespace lumetra::db {

// Limits of the pool; the defaults are the program's settings.
struct PoolOptions {
  std::size_t max_connections = 10;
  std::chrono::steady_clock::duration acquire_timeout = std::chrono::seconds(30);
  std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(600);
  std::chrono::steady_clock::duration max_lifetime = std::chrono::seconds(1800);
  bool test_before_acquire = true;
};

// A snapshot of the pool's counters (for tests and diagnostics).
struct PoolStats {
  std::size_t open = 0;     // connections that exist, leased or idle
  std::size_t idle = 0;     // connections waiting in the pool
  std::size_t waiting = 0;  // callers queued for a connection
};

namespace detail {
struct PoolState;
struct PooledConnection;
}  // namespace detail

// A connection taken from the pool; it goes back when the lease is destroyed
// (an unfinished transaction on it is rolled back first).
class Lease {
 public:
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&& other) noexcept;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();

  // The leased connection; its address stays the same when the lease is moved.
  Connection& connection() const;
  Connection& operator*() const { return connection(); }
  Connection* operator->() const { return &connection(); }

 private:
  friend class Pool;
  Lease(std::shared_ptr<detail::PoolState> pool, std::unique_ptr<detail::PooledConnection> slot);
  void give_back();

  std::shared_ptr<detail::PoolState> pool_;
  std::unique_ptr<detail::PooledConnection> slot_;
};

class Pool {
 public:
  // Starts a pool and opens its first connection at once, so an unusable file fails here.
  static Result<Pool> open(ConnectOptions connect, PoolOptions options = {});

  // Takes a connection: an idle one, a new one while fewer than the maximum are open,
  // else waits in arrival order; fails with PoolTimedOut after the acquire limit.
  Result<Lease> acquire() const;
  // Current counters.
  PoolStats stats() const;
  // The limits this pool was opened with.
  const PoolOptions& options() const;

  // The helpers below lease a connection for one call; see Connection for each.
  Result<std::int64_t> execute(std::string_view sql, Params params = {}) const;
  Result<void> execute_expect_one_row(std::string_view sql, Params params,
                                      std::string_view failure_message = {}) const;
  Result<void> execute_batch(std::string_view sql) const;
  Result<std::int64_t> query_int64(std::string_view sql, Params params = {}) const;
  Result<void> query_each(std::string_view sql, Params params,
                          const std::function<Result<void>(const Row&)>& on_row) const;
  template <class Decode>
  Result<std::vector<DecodedType<Decode>>> query_all(std::string_view sql, Params params,
                                                     Decode&& decode) const {
    LUMETRA_TRY(Lease lease, acquire());
    return lease->query_all(sql, params, std::forward<Decode>(decode));
  }
  template <class Decode>
  Result<std::optional<DecodedType<Decode>>> query_optional(std::string_view sql, Params params,
                                                            Decode&& decode) const {
    LUMETRA_TRY(Lease lease, acquire());
    return lease->query_optional(sql, params, std::forward<Decode>(decode));
  }
  template <class Decode>
  Result<DecodedType<Decode>> query_one(std::string_view sql, Params params,
                                        Decode&& decode) const {
    LUMETRA_TRY(Lease lease, acquire());
    return lease->query_one(sql, params, std::forward<Decode>(decode));
  }

 private:
  explicit Pool(std::shared_ptr<detail::PoolState> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::PoolState> state_;
};

}  // namespace lumetra::db
