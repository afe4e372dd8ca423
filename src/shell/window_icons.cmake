# Script mode: writes a C++ table of the program's window icons (PNG files
# rendered by ui/brand/make.py), so the window needs no installed files.
# Inputs: ICONS (list of PNG paths, ';'-separated as '|'), OUTPUT.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" icons "${ICONS}")
set(arrays "")
set(entries "")
set(index 0)
foreach(icon IN LISTS icons)
  file(READ "${icon}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(SIZE "${icon}" size)
  string(APPEND arrays "const unsigned char icon_${index}[] = {${bytes}};\n")
  string(APPEND entries "    {icon_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from icons/ by src/shell/window_icons.cmake. Do not edit.\n"
  "#include \"shell/window_icons.h\"\n\n"
  "namespace lumetra::shell {\n"
  "namespace {\n${arrays}"
  "const WindowIconImage IMAGES[] = {\n${entries}};\n"
  "}  // namespace\n"
  "std::span<const WindowIconImage> window_icon_images() { return IMAGES; }\n"
  "}  // namespace lumetra::shell\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
