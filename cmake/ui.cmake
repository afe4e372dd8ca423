# The web UI: built with Vite, then every built file is compressed with Brotli
# and compiled into the program as a table that the shell serves from.
#
# The top-level CMakeLists includes this file for the build rules; those rules
# run it again as `cmake -P` to write the table (script mode below).

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  # Inputs: UI_DIST (built UI folder), OUTPUT (C++ file to write), BROTLI.
  file(GLOB_RECURSE ui_files LIST_DIRECTORIES false RELATIVE "${UI_DIST}" "${UI_DIST}/*")
  list(SORT ui_files)
  if(NOT "index.html" IN_LIST ui_files)
    message(FATAL_ERROR "The UI build left no index.html in ${UI_DIST}")
  endif()
  set(compressed "${OUTPUT}.br")
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(rel IN LISTS ui_files)
    execute_process(
      COMMAND "${BROTLI}" --quality=11 --force "--output=${compressed}" "${UI_DIST}/${rel}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "brotli failed on ${rel}")
    endif()
    file(SIZE "${UI_DIST}/${rel}" size)
    file(READ "${compressed}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPLACE "\\" "\\\\" c_path "/${rel}")
    string(REPLACE "\"" "\\\"" c_path "${c_path}")
    string(APPEND arrays "const unsigned char asset_${index}[] = {${bytes}};\n")
    string(APPEND entries "    {\"${c_path}\", asset_${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(REMOVE "${compressed}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from the built UI by cmake/ui.cmake. Do not edit.\n"
    "#include \"app/app_config.h\"\n\n"
    "namespace lumetra::shell {\n"
    "app::AssetTable embedded_ui_assets();\n"
    "namespace {\n${arrays}"
    "const app::EmbeddedAsset ASSETS[] = {\n${entries}};\n"
    "}  // namespace\n"
    "app::AssetTable embedded_ui_assets() { return ASSETS; }\n"
    "}  // namespace lumetra::shell\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

if(NOT LUMETRA_BUILD_SHELL)
  return()
endif()

find_program(LUMETRA_NPM npm REQUIRED)
find_program(LUMETRA_BROTLI brotli REQUIRED)

set(LUMETRA_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(LUMETRA_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(LUMETRA_UI_STAMP ${CMAKE_BINARY_DIR}/ui-npm-ci.stamp)
set(LUMETRA_UI_TABLE ${CMAKE_BINARY_DIR}/generated/embedded_ui_assets.cpp)

file(GLOB_RECURSE LUMETRA_UI_SOURCES CONFIGURE_DEPENDS
     ${LUMETRA_UI_DIR}/src/* ${LUMETRA_UI_DIR}/public/*)

add_custom_command(
  OUTPUT ${LUMETRA_UI_STAMP}
  COMMAND ${LUMETRA_NPM} ci --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${LUMETRA_UI_STAMP}
  WORKING_DIRECTORY ${LUMETRA_UI_DIR}
  DEPENDS ${LUMETRA_UI_DIR}/package.json ${LUMETRA_UI_DIR}/package-lock.json
  COMMENT "Installing the UI's npm packages"
  VERBATIM)

add_custom_command(
  OUTPUT ${LUMETRA_UI_DIST}/index.html
  COMMAND ${LUMETRA_UI_DIR}/node_modules/.bin/tsc --noEmit -p ${LUMETRA_UI_DIR}
  COMMAND ${LUMETRA_UI_DIR}/node_modules/.bin/vite build --logLevel warn
          --outDir ${LUMETRA_UI_DIST} --emptyOutDir
  WORKING_DIRECTORY ${LUMETRA_UI_DIR}
  DEPENDS ${LUMETRA_UI_STAMP} ${LUMETRA_UI_SOURCES} ${LUMETRA_UI_DIR}/index.html
          ${LUMETRA_UI_DIR}/vite.config.ts ${LUMETRA_UI_DIR}/tsconfig.json
  COMMENT "Building the UI"
  VERBATIM)

add_custom_command(
  OUTPUT ${LUMETRA_UI_TABLE}
  COMMAND ${CMAKE_COMMAND} -DUI_DIST=${LUMETRA_UI_DIST} -DOUTPUT=${LUMETRA_UI_TABLE}
          -DBROTLI=${LUMETRA_BROTLI} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${LUMETRA_UI_DIST}/index.html ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Compressing the UI into the program"
  VERBATIM)

add_library(lumetra_ui_assets STATIC ${LUMETRA_UI_TABLE})
target_link_libraries(lumetra_ui_assets PUBLIC lumetra_core)
