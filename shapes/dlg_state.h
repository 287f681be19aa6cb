// Types that the dialog's shapes members need; included by app/ConverterDlg.h before the class.
#pragma once
