/*
 * Lends SQLite connections, each to one holder at a time, and closes those that age out. Pool
 * copies and leases share one state object, which lives until the last of them is gone. Acquiring
 * queues a ticket, then takes an idle connection or reserves a place for a new one; testing and
 * opening happen after the lock is dropped. Ending a lease sends the connection back, while a
 * background thread sleeps until the next idle one is due. One mutex guards the idle list, the
 * ticket queue and the count of places.
 */
#include "infrastructure/db/pool.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lumetra::db {

using Clock = std::chrono::steady_clock;

namespace detail {

struct PooledConnection {
  Connection connection;
  Clock::time_point created;
  Clock::time_point idle_since;
};

struct PoolState {
  PoolState(ConnectOptions connect_options, PoolOptions pool_options)
      : connect(std::move(connect_options)), options(pool_options) {
    // Started in the body, once every member is initialised, because the loop reads them straight
    // away.
    reaper = std::thread([this] { reap_loop(); });
  }

  ~PoolState() {
    {
      // Setting the flag under the mutex keeps the reaper from missing the wake between testing it
      // and going to sleep.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    reaper_wake.notify_all();
    reaper.join();
  }

  PoolState(const PoolState&) = delete;
  PoolState& operator=(const PoolState&) = delete;

  // Whichever limit is reached first counts: with the defaults, 600 s idle or 1800 s since
  // creation.
  bool expired(const PooledConnection& slot, Clock::time_point now) const {
    return now - slot.created >= options.max_lifetime ||
           now - slot.idle_since >= options.idle_timeout;
  }

  Result<std::unique_ptr<PooledConnection>> open_connection() {
    LUMETRA_TRY(Connection connection, Connection::open(connect));
    const auto now = Clock::now();
    return std::make_unique<PooledConnection>(PooledConnection{std::move(connection), now, now});
  }

  // Called with the mutex free; the slot's capacity was counted in `open` already.
  void forget_slot() {
    {
      std::lock_guard lock(mutex);
      --open;
    }
    available.notify_all();
  }

  void release(std::unique_ptr<PooledConnection> slot) {
    bool keep = true;
    if (slot->connection.in_transaction()) {
      (void)slot->connection.execute_batch("ROLLBACK");
      // If the rollback did not end the transaction, the connection is closed, or the next holder
      // would work inside it.
      keep = !slot->connection.in_transaction();
    }
    const auto now = Clock::now();
    if (now - slot->created >= options.max_lifetime) keep = false;
    if (!keep) {
      // Closed before its place is given up, so a replacement cannot be opened beside it.
      slot.reset();
      forget_slot();
      return;
    }
    slot->idle_since = now;
    {
      std::lock_guard lock(mutex);
      idle.push_back(std::move(slot));
    }
    available.notify_all();
    // The reaper may be sleeping without a time limit, or until a later moment than this
    // connection's due time.
    reaper_wake.notify_all();
  }

  // Closes idle connections past their idle or lifetime limit, sleeping until the next
  // one is due; a connection closed here frees its place for a waiter.
  void reap_loop() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      const auto now = Clock::now();
      std::vector<std::unique_ptr<PooledConnection>> doomed;
      auto due = Clock::time_point::max();
      for (auto it = idle.begin(); it != idle.end();) {
        if (expired(**it, now)) {
          doomed.push_back(std::move(*it));
          it = idle.erase(it);
        } else {
          // With the defaults, a connection created at 0 s and idle since 1500 s is due at
          // min(1800, 2100) = 1800 s.
          due = std::min({due, (*it)->created + options.max_lifetime,
                          (*it)->idle_since + options.idle_timeout});
          ++it;
        }
      }
      if (!doomed.empty()) {
        open -= doomed.size();
        // Closing happens without the lock so callers are not held up; the list may change
        // meanwhile, hence the fresh scan.
        lock.unlock();
        doomed.clear();
        available.notify_all();
        lock.lock();
        continue;
      }
      if (due == Clock::time_point::max()) {
        reaper_wake.wait(lock);
      } else {
        reaper_wake.wait_until(lock, due);
      }
    }
    // Shutting down: nobody holds a handle any more, so every connection is idle.
    auto closing = std::move(idle);
    lock.unlock();
    closing.clear();
  }

  const ConnectOptions connect;
  const PoolOptions options;

  std::mutex mutex;
  std::condition_variable available;
  std::condition_variable reaper_wake;
  std::vector<std::unique_ptr<PooledConnection>> idle;  // most recently released last
  // Counts places, including connections still being opened, so two callers cannot both claim the
  // last one.
  std::size_t open = 0;
  std::deque<std::uint64_t> waiters;  // tickets in arrival order
  std::uint64_t next_ticket = 0;
  bool stopping = false;
  std::thread reaper;
};

}  // namespace detail

Lease::Lease(std::shared_ptr<detail::PoolState> pool,
             std::unique_ptr<detail::PooledConnection> slot)
    : pool_(std::move(pool)), slot_(std::move(slot)) {}

Lease::Lease(Lease&& other) noexcept = default;

Lease& Lease::operator=(Lease&& other) noexcept {
  // Without this test, self-assignment would give the connection away.
  if (this != &other) {
    give_back();
    pool_ = std::move(other.pool_);
    slot_ = std::move(other.slot_);
  }
  return *this;
}

Lease::~Lease() {
  give_back();
}

void Lease::give_back() {
  // A moved-from lease has null pointers and returns nothing. The pool handle is dropped last
  // because it may be the final owner of the state that release works on.
  if (pool_ && slot_) pool_->release(std::move(slot_));
  slot_.reset();
  pool_.reset();
}

// Must not be called on a moved-from lease, whose slot is null.
Connection& Lease::connection() const {
  return slot_->connection;
}

Result<Pool> Pool::open(ConnectOptions connect, PoolOptions options) {
  // With zero places the first acquire could only wait until it timed out.
  if (options.max_connections == 0) {
    return std::unexpected(
        Error::of(ErrorKind::Configuration, "a pool needs at least one connection"));
  }
  Pool pool(std::make_shared<detail::PoolState>(std::move(connect), options));
  LUMETRA_TRY(Lease first, pool.acquire());
  (void)first;
  return pool;
}

Result<Lease> Pool::acquire() const {
  auto& state = *state_;
  const auto deadline = Clock::now() + state.options.acquire_timeout;
  std::unique_ptr<detail::PooledConnection> slot;
  {
    std::unique_lock lock(state.mutex);
    const std::uint64_t ticket = state.next_ticket++;
    state.waiters.push_back(ticket);
    const auto my_turn = [&] {
      // Only the oldest ticket may proceed: with 4 and 5 queued and one connection free, 5 keeps
      // waiting. Wake-ups therefore go to all waiters, as a single one might miss the head.
      return state.waiters.front() == ticket &&
             (!state.idle.empty() || state.open < state.options.max_connections);
    };
    if (!state.available.wait_until(lock, deadline, my_turn)) {
      // An abandoned ticket would block every caller behind it once it reached the front.
      state.waiters.erase(std::find(state.waiters.begin(), state.waiters.end(), ticket));
      lock.unlock();
      // The head of the queue may have changed: let the next caller look again.
      state.available.notify_all();
      return std::unexpected(Error::of(ErrorKind::PoolTimedOut,
                                       "pool timed out while waiting for an open connection"));
    }
    state.waiters.pop_front();
    if (!state.idle.empty()) {
      // Reusing the latest release lets the longer-idle ones reach their limit and close.
      slot = std::move(state.idle.back());
      state.idle.pop_back();
    } else {
      ++state.open;  // a place for a new connection, opened below without the lock
    }
  }
  // The next ticket is now at the head, and there may already be a place for it.
  state.available.notify_all();

  if (slot) {
    const bool stale = state.expired(*slot, Clock::now()) ||
                       (state.options.test_before_acquire && !slot->connection.ping());
    if (stale) slot.reset();  // its place is reused for a fresh connection
  }
  if (!slot) {
    auto opened = state.open_connection();
    if (!opened) {
      // Gives back the reserved place; otherwise each failed opening would shrink the pool for
      // good.
      state.forget_slot();
      return std::unexpected(std::move(opened).error());
    }
    slot = std::move(*opened);
  }
  return Lease(state_, std::move(slot));
}

PoolStats Pool::stats() const {
  std::lock_guard lock(state_->mutex);
  return PoolStats{state_->open, state_->idle.size(), state_->waiters.size()};
}

const PoolOptions& Pool::options() const {
  return state_->options;
}

Result<std::int64_t> Pool::execute(std::string_view sql, Params params) const {
  LUMETRA_TRY(Lease lease, acquire());
  return lease->execute(sql, params);
}

Result<void> Pool::execute_expect_one_row(std::string_view sql, Params params,
                                          std::string_view failure_message) const {
  LUMETRA_TRY(Lease lease, acquire());
  return lease->execute_expect_one_row(sql, params, failure_message);
}

Result<void> Pool::execute_batch(std::string_view sql) const {
  LUMETRA_TRY(Lease lease, acquire());
  return lease->execute_batch(sql);
}

Result<std::int64_t> Pool::query_int64(std::string_view sql, Params params) const {
  LUMETRA_TRY(Lease lease, acquire());
  return lease->query_int64(sql, params);
}

Result<void> Pool::query_each(std::string_view sql, Params params,
                              const std::function<Result<void>(const Row&)>& on_row) const {
  // The lease is held through every callback, so an on_row that uses the pool needs a second
  // connection and times out if none can be had.
  LUMETRA_TRY(Lease lease, acquire());
  return lease->query_each(sql, params, on_row);
}

}  // namespace lumetra::db
