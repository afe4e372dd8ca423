#include "app/command_entries.h"

namespace lumetra::app {

CommandTable recording_command_entries() {
  return {};
}

}  // namespace lumetra::app
