// Types that the dialog's actionscript members need; included by app/ConverterDlg.h before the class.
#pragma once

#include "actionscript/decompiler.h"
#include "actionscript/literals.h"
#include "actionscript/text_search.h"
