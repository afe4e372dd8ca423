#include "app/command_entries.h"

namespace lumetra::app {

CommandTable retention_command_entries() {
  return {};
}

}  // namespace lumetra::app
