// Handlers of dispatch rows whose conversions are built elsewhere. Each stays a no-op until
// its own file defines it; delete the stub here when you do.
#include "app/ConverterDlg.h"

namespace tarq {

TagStatus CConverterDlg::HandleSprite(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleButton(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleFont2(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleFont(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleFontInfo(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleEditText(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleStaticText(TagContext&) { return {}; }

}  // namespace tarq
