# Writes OUTPUT, a C++ source that holds the bytes of the net file INPUT and returns
# them from builtInNet(). Run as: cmake -DINPUT=net -DOUTPUT=source.cpp -P embed-net.cmake
if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "embed-net.cmake needs -DINPUT=<net file> and -DOUTPUT=<source>")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
if(hexLength EQUAL 0)
  message(FATAL_ERROR "the net file ${INPUT} is empty")
endif()
# Sixteen bytes a line, each as 0xNN.
string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Made at build time from ${INPUT}; not to be edited.\n"
  "#include <cstddef>\n#include <cstdint>\n\n"
  "namespace {\nalignas(64) const uint8_t netBytes[] = {\n${bytes}};\n}  // namespace\n\n"
  "const uint8_t* builtInNet(size_t& size) {\n    size = sizeof netBytes;\n    return netBytes;\n}\n")
