#include "app/command_entries.h"

namespace lumetra::app {

CommandTable camera_command_entries() {
  return {};
}

}  // namespace lumetra::app
