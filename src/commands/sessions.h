/*
 * Pairs each body function with a constexpr Command that carries its name, thread, permitted roles
 * and address, so a changed body signature also affects the readers listed for it in the command
 * table.
 */
#pragma once
// The commands of the session history: search, protection, opening the final
// video or its folder, and reprocessing. Each fails with one plain text.

#include <expected>
#include <string>

#include "commands/command.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::commands {

namespace body {
// The nested namespace lets a function and its Command constant share one name.
std::expected<records::SessionPage, std::string> search_sessions(
    const Caller& caller, const records::SearchSessionsRequest& request);
// The flag is the wanted state, so one command serves both to protect a session and to release it.
std::expected<void, std::string> protect_session(const Caller& caller,
                                                 const std::string& session_id, bool is_protected);
std::expected<void, std::string> open_session_video(const Caller& caller,
                                                    const std::string& session_id);
std::expected<void, std::string> open_session_folder(const Caller& caller,
                                                     const std::string& session_id);
std::expected<void, std::string> retry_processing(const Caller& caller,
                                                  const std::string& session_id);
}  // namespace body

inline constexpr Command search_sessions{"search_sessions", CommandThread::Task, EVERY_ROLE,
                                         &body::search_sessions};
// Limited to MANAGERS here because the body itself makes no role check; widening this set is
// enough to open the command to others.
inline constexpr Command protect_session{"protect_session", CommandThread::Task, MANAGERS,
                                         &body::protect_session};
inline constexpr Command open_session_video{"open_session_video", CommandThread::Task, EVERY_ROLE,
                                            &body::open_session_video};
inline constexpr Command open_session_folder{"open_session_folder", CommandThread::Task, EVERY_ROLE,
                                             &body::open_session_folder};
// Shares the MANAGERS set with protect_session, while searching and opening use EVERY_ROLE.
inline constexpr Command retry_processing{"retry_processing", CommandThread::Task, MANAGERS,
                                          &body::retry_processing};

// Returns a new table by value; a constant declared above is not part of it until the function
// lists it.
CommandTable session_commands();

}  // namespace lumetra::commands
