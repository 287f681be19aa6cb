#include "tools/tool_files.h"

#include <stdio.h>

namespace tarq {

bool FileSizeOf(std::FILE* file, uint64_t& size) {
    if (::fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ::ftello(file);
    if (end < 0 || ::fseeko(file, 0, SEEK_SET) != 0) return false;
    size = static_cast<uint64_t>(end);
    return true;
}

}  // namespace tarq
