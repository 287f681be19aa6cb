// Types that the dialog's app members need; included by app/ConverterDlg.h before the class.
#pragma once
