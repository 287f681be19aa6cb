// Types that the dialog's swf members need; included by app/ConverterDlg.h before the class.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "swf/library_tables.h"
#include "swf/temp_files.h"
#include "swf/prepasses.h"
#include "swf/conversion_driver.h"
#include "swf/morph_entry.h"
#include "swf/timeline_table.h"
#include "swf/inner_ids.h"
