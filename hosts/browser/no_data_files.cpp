// The build without the data files: the program stops with its missing-driver report.
#include "hosts/browser/data_files.h"

namespace browser {

const DataFile kDataFiles[] = {{"", nullptr, 0}};
const std::size_t kDataFileCount = 0;

}  // namespace browser
