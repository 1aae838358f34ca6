# Turns a text file into a C++ source holding it as one string.
file(READ ${INPUT} CONTENT HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," BYTES "${CONTENT}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n"
  "namespace sim {\n"
  "extern const char kDefaultMachineDescription[];\n"
  "const char kDefaultMachineDescription[] = {${BYTES} '\\0'};\n"
  "}\n")
