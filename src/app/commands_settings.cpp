#include "app/command_entries.h"

namespace lumetra::app {

CommandTable settings_command_entries() {
  return {};
}

}  // namespace lumetra::app
