// Types that the dialog's fla members need; included by app/ConverterDlg.h before the class.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "fla/page_records.h"
#include "fla/timeline_writer.h"
#include "fla/action_records.h"
#include "fla/compound_file.h"
#include "fla/contents_document.h"
#include "fla/contents_stream.h"
