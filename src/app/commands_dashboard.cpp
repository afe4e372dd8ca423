#include "app/command_entries.h"

namespace lumetra::app {

CommandTable dashboard_command_entries() {
  return {};
}

}  // namespace lumetra::app
