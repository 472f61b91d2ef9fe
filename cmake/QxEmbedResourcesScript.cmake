# Run by qx_embed_resources: writes a C++ source holding each file of the
# manifest (lines of type|name|path) as a byte array, and their table.
file(STRINGS ${MANIFEST} lines)
set(arrays "")
set(entries "")
set(index 0)
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" parts "${line}")
  list(GET parts 0 type)
  list(GET parts 1 name)
  list(GET parts 2 path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  if(size EQUAL 0)
    set(bytes "0x00")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # 16 bytes to a line keeps the generated source readable in a debugger.
    string(REPEAT "0x..," 16 row)
    string(REGEX REPLACE "(${row})" "\\1\n  " bytes "${bytes}")
  endif()
  get_filename_component(file_name ${path} NAME)
  string(APPEND arrays "// ${file_name}\nconst unsigned char kData${index}[] = {\n  ${bytes}\n};\n\n")
  string(APPEND entries "    {\"${type}\", \"${name}\", kData${index}, ${size}u},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time from the module's resource files; do not edit.
#include \"platform/core/Resources.h\"

namespace {

${arrays}const platform::ResourceEntry kEntries[] = {
${entries}};

// Registered while the module is loaded.
const platform::ModuleResourceTable kTable(kEntries, sizeof kEntries / sizeof kEntries[0]);

}  // namespace

platform::ModuleHandle ${ACCESSOR}() { return kTable.Module(); }
")
file(WRITE ${OUT} "${content}")
