# Run at build time (cmake -P): writes OUT, a C++ source that holds files as byte arrays, each
# defined as an SPEmbeddedFile of HEADER under its name. ENTRIES is "name|path|name|path...".
string(REPLACE "|" ";" entries "${ENTRIES}")
set(text "// Made at build time by cmake/Embed.cmake: do not edit.\n#include \"${HEADER}\"\n")
list(LENGTH entries count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR p "${i} + 1")
  list(GET entries ${i} name)
  list(GET entries ${p} path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # One byte past the file, so an empty file is still an array; the size leaves it out.
  string(APPEND text "\nnamespace {\nconst unsigned char ${name}Bytes[] = {${bytes}0};\n}\n"
                     "const SPEmbeddedFile ${name}{${name}Bytes, sizeof(${name}Bytes) - 1};\n")
endforeach()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
