// Handlers of dispatch rows whose conversions are built elsewhere. Each stays a no-op until
// its own file defines it; delete the stub here when you do.
#include "app/ConverterDlg.h"

namespace tarq {

TagStatus CConverterDlg::HandleDefineBits(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleJpegTables(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleDefineSound(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleStartSound(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleVideoStream(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleSoundStreamHead(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleBitsJpeg2(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleBitsJpeg3(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleBitsLossless(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleSprite(TagContext&) { return {}; }
TagStatus CConverterDlg::HandleButton(TagContext&) { return {}; }

}  // namespace tarq
