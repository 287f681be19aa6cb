// Types that the dialog's swf members need; included by app/ConverterDlg.h before the class.
#pragma once
