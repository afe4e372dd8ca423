#include "app/command_entries.h"

namespace lumetra::app {

CommandTable order_command_entries() {
  return {};
}

}  // namespace lumetra::app
