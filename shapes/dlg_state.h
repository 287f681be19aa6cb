// Types that the dialog's shapes members need; included by app/ConverterDlg.h before the class.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fla/compound_file.h"
