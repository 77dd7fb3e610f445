# Writes OUT, a C++ source with the bytes of each of FILES (separated by |) as the browser host's
# data files, under their file names: cmake -DOUT=... -DFILES=A|B -P embed_files.cmake
set(arrays "")
set(table "")
set(index 0)
string(REPLACE "|" ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const std::uint8_t kFile${index}[] = {\n${bytes}};\n")
  string(APPEND table "    {\"${name}\", kFile${index}, sizeof kFile${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.new" "// Made by embed_files.cmake from the run-time data files.
#include \"hosts/browser/data_files.h\"

namespace browser {
namespace {
${arrays}}  // namespace

const DataFile kDataFiles[] = {
${table}};
const std::size_t kDataFileCount = sizeof kDataFiles / sizeof kDataFiles[0];

}  // namespace browser
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
