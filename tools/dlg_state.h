// Types that the dialog's tools members need; included by app/ConverterDlg.h before the class.
#pragma once

#include "tools/compress_swf.h"
#include "tools/protect_swf.h"
