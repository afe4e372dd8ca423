#include "app/command_entries.h"

namespace lumetra::app {

CommandTable session_command_entries() {
  return {};
}

}  // namespace lumetra::app
