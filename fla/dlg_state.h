// Types that the dialog's fla members need; included by app/ConverterDlg.h before the class.
#pragma once
