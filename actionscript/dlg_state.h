// Types that the dialog's actionscript members need; included by app/ConverterDlg.h before the class.
#pragma once
