// Types that the dialog's shapes members need; included by app/ConverterDlg.h before the class.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fla/compound_file.h"

namespace tarq {

// Closes a stdio stream the dialog owns when its holder lets it go.
struct ShapeFillCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace tarq
