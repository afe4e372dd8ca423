/*
 * Imports order files and looks up single orders, with the gate already passed when a body runs.
 * Each table row reads one text argument and hands it to its body.
 */
#include "commands/orders.h"

#include "application/orders/store.h"
#include "base/expected.h"
#include "commands/entry.h"

namespace lumetra::commands {

namespace body {

std::expected<records::OrderImportResult, std::string> import_orders(const Caller& caller,
                                                                     const std::string& path) {
  LUMETRA_TRY(auto result, application::import_order_file(caller.state.pool, path));
  // Runs after the import because the entity is the file name the result carries. If this write
  // fails, the command replies with that error although the import has already run.
  LUMETRA_TRY_VOID(application::write_audit_event(caller.state, {.actor = caller.employee_code,
                                                                 .action = "ORDERS_IMPORTED",
                                                                 .entity_type = "orders",
                                                                 .entity_id = result.source_file}));
  return result;
}

std::expected<std::optional<records::MarketplaceOrder>, std::string> find_order(
    const Caller& caller, const std::string& tracking_code) {
  auto order = application::find_order(caller.state.pool, tracking_code);
  // An unknown code is no error: it travels as a successful empty optional.
  if (!order) return std::unexpected(std::string(application::STORAGE_FAILURE_TEXT));
  return std::move(*order);
}

}  // namespace body

CommandTable order_commands() {
  return {
      entry(import_orders, text("path")),
      entry(find_order, text("trackingCode")),
  };
}

}  // namespace lumetra::commands
