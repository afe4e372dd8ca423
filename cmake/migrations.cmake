# Embeds the SQL migrations (migrations/NNNN_description_words.sql) into
# lumetra_core. Their bytes are checksummed into every database's ledger, so
# they are copied byte for byte, and a file with CR line ends or without a
# final line end stops the build instead of changing a checksum.
#
# Included by the top CMakeLists, this file sets up the build step; run with
# `cmake -P` (as that build step does), it writes the generated source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB files ${MIGRATIONS_DIR}/*.sql)
  list(SORT files)
  set(arrays "")
  set(entries "")
  set(count 0)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    if(NOT name MATCHES "^([0-9]+)_([A-Za-z0-9_]+)\\.sql$")
      message(FATAL_ERROR "migration file name ${name} is not NNNN_description.sql")
    endif()
    math(EXPR version "${CMAKE_MATCH_1}")
    string(REPLACE "_" " " description "${CMAKE_MATCH_2}")
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" hex_length)
    if(hex_length EQUAL 0)
      message(FATAL_ERROR "migration ${name} is empty")
    endif()
    if(hex MATCHES "^(..)*0d")
      message(FATAL_ERROR "migration ${name} has CR line ends")
    endif()
    if(NOT hex MATCHES "0a$")
      message(FATAL_ERROR "migration ${name} does not end with a line end")
    endif()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND arrays "constexpr char MIGRATION_${version}[] = {${bytes}};\n")
    string(APPEND entries
           "    {${version}, \"${description}\", std::string_view(MIGRATION_${version}, sizeof MIGRATION_${version})},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "no migrations found in ${MIGRATIONS_DIR}")
  endif()
  file(WRITE ${OUTPUT}.tmp
"// Generated from migrations/*.sql by cmake/migrations.cmake; do not edit.
#include \"infrastructure/db/embedded_migrations.h\"

namespace lumetra::db::detail {

namespace {

${arrays}
constexpr EmbeddedMigration MIGRATIONS[] = {
${entries}};

}  // namespace

std::span<const EmbeddedMigration> embedded_migration_texts() { return MIGRATIONS; }

}  // namespace lumetra::db::detail
")
  file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUTPUT}.tmp)
  return()
endif()

file(GLOB LUMETRA_MIGRATION_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/migrations/*.sql)
set(LUMETRA_EMBEDDED_MIGRATIONS ${CMAKE_BINARY_DIR}/generated/embedded_migrations.cpp)
add_custom_command(
  OUTPUT ${LUMETRA_EMBEDDED_MIGRATIONS}
  COMMAND ${CMAKE_COMMAND} -DMIGRATIONS_DIR=${PROJECT_SOURCE_DIR}/migrations
          -DOUTPUT=${LUMETRA_EMBEDDED_MIGRATIONS} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${LUMETRA_MIGRATION_FILES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding database migrations"
  VERBATIM)
target_sources(lumetra_core PRIVATE ${LUMETRA_EMBEDDED_MIGRATIONS})
