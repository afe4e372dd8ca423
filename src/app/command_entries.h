#pragma once
// The command table in parts, one per area, so that each area registers its
// commands in a file of its own. Each entry takes its arguments in the
// command's order; the first refusal text is the whole reply and the body does
// not run.

#include "app/dispatcher.h"

namespace lumetra::app {

CommandTable auth_command_entries();       // sign-in and employees
CommandTable settings_command_entries();   // settings and backup
CommandTable recovery_command_entries();   // restart and recovery
CommandTable camera_command_entries();     // cameras, camera tests, RTSP, QR
CommandTable recording_command_entries();  // start, stop, active sessions, preview
CommandTable session_command_entries();    // history, protection, opening, retry
CommandTable dashboard_command_entries();  // dashboard
CommandTable order_command_entries();      // order import and lookup
CommandTable retention_command_entries();  // clean-up

}  // namespace lumetra::app
