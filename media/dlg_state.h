// Types that the dialog's media members need; included by app/ConverterDlg.h before the class.
#pragma once

#include "media/jpeg_converter.h"
#include "media/pcm_wave_header.h"
