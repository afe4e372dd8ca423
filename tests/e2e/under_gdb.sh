#!/bin/sh
# Runs the program under gdb with WebKit's allocator replaced by glibc's
# checked one, and writes the backtrace of any fatal signal to
# $LUMETRA_GDB_LOG_DIR (default /tmp). gdb slows thread start-up and exit a
# great deal, which makes lifetime races in the window far more frequent;
# used with repeat_order_import.py to hunt them:
#   LUMETRA_UNDER_GDB=build/src/shell/lumetra \
#     /usr/bin/python3 tests/e2e/repeat_order_import.py tests/e2e/under_gdb.sh 30
log="${LUMETRA_GDB_LOG_DIR:-/tmp}/lumetra-gdb-$$.log"
exec gdb -q -batch -ex "set pagination off" -ex "set confirm off" \
  -ex "set environment Malloc=1" -ex "set environment MALLOC_CHECK_=3" \
  -ex "set environment LD_PRELOAD=/lib/x86_64-linux-gnu/libc_malloc_debug.so.0" \
  -ex "handle SIGPIPE nostop noprint pass" -ex "handle SIGUSR1 nostop noprint pass" \
  -ex "handle SIGUSR2 nostop noprint pass" -ex "handle SIGCHLD nostop noprint pass" \
  -ex "handle SIGPWR nostop noprint pass" -ex "handle SIGXCPU nostop noprint pass" \
  -ex run -ex "bt 80" -ex "thread apply all bt 12" \
  --args "${LUMETRA_UNDER_GDB:?set LUMETRA_UNDER_GDB to the program}" "$@" > "$log" 2>&1
