/*
 * Passes the command line and the command table to the shell.
 */
#include "app/command_table.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  lumetra::shell::run(argc, argv, lumetra::app::command_table());
}
