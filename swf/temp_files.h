// The fixed names of a conversion's temporary files. Every one lives in the folder of its run
// (platform/run_folder.h) and is opened by its full path there (CConverterDlg::WorkPath), never
// relative to the current directory, which a file dialog may have moved. The start-up clean-up
// and the leftover sweep still look for these names in the work folder itself, where older
// versions left them.
#pragma once

namespace tarq {

// The movie and its decompressed forms.
inline constexpr char kSwfWorkCopy[] = "___.___";
inline constexpr char kGzipScratch[] = "tmp.tmp.gz";  // zlib data wrapped as gzip
inline constexpr char kInflatedScratch[] = "tmp.tmp";
inline constexpr char kInflatedSwf[] = "tmp.swf";
inline constexpr char kClassLessSwf[] = "ClassLess.tmp";

// The FLA's Compound File parts.
// Earlier versions staged the large streams here; they now go straight into the new FLA, and
// the name is only swept as a leftover.
inline constexpr char kSectorStreamFile[] = "a.g12";
inline constexpr char kMiniStreamFile[] = "c.g12";
inline constexpr char kMediaDirectoryFile[] = "b.g12";
inline constexpr char kSymbolDirectoryFile[] = "b.g13";

// The main timeline.
inline constexpr char kMainPageStream[] = "m.g12";
inline constexpr char kMainActionLayer[] = "m.g13";
inline constexpr char kMainStreamSoundLayer[] = "m.g14";
inline constexpr char kMainEventSoundLayer[] = "m.g15";

// Sprites, buttons, wrapper symbols, shapes.
inline constexpr char kSpritePageStream[] = "sp.tmp";  // also a static text made shapes
inline constexpr char kSpriteActionLayer[] = "spA.tmp";
inline constexpr char kSpriteEventSoundLayer[] = "EvS.tmp";
inline constexpr char kSpriteStreamSoundLayer[] = "m.g77";
inline constexpr char kButtonPageStream[] = "butt";
inline constexpr char kWrapperPageStream[] = "spInner.tmp";
inline constexpr char kShapePageStream[] = "fill";
// A button's actions: "b" and five digits (MakeTempName). The blocks stay in memory now; the
// start-up sweep still removes such files left by older runs.
inline constexpr char kButtonActionFilePrefix[] = "b";

// A huge script's older statement lines (made only past a threshold and
// removed as the script's lines are released).
inline constexpr char kScriptLinesScratch[] = "lines.tmp";
// A huge script's decoded actions, mapped from this file (its name is removed once it is mapped).
inline constexpr char kScriptRecordsScratch[] = "records.tmp";

// Sounds.
inline constexpr char kSoundSampleFile[] = "extrSOU.tmp";
inline constexpr char kMp3Frames[] = "tmp.mp3";
inline constexpr char kWaveWrapped[] = "tmp.wav";
inline constexpr char kDecodedSoundAvi[] = "extrwav.avi";

// Video streams.
inline constexpr char kVideoFrameData[] = "tmp.vst";
inline constexpr char kVideoHeader[] = "head.vst";

// Pictures.
inline constexpr char kJpegImage[] = "chimp.jpg";
inline constexpr char kJpegWithoutPrefix[] = "chimp_.jpg";
inline constexpr char kDecodedBitmap[] = "tmp.bmp";
inline constexpr char kAlphaPlaneGz[] = "JpgA.tmp.gz";
inline constexpr char kAlphaPlane[] = "JpgA.tmp";
inline constexpr char kMergedBitmapPixels[] = "chimp.g__";
inline constexpr char kMergedBitmapPixelsGz[] = "chimp.g__.gz";
inline constexpr char kLosslessPixelData[] = "bmp.tmp";
inline constexpr char kLosslessPixelDataGz[] = "bmp.tmp.gz";

// Names older versions wrote and no conversion writes any more: only the start-up clean-up
// removes them.
inline constexpr char kDeletedShp[] = "shp.shp";
inline constexpr char kDeletedLine[] = "line";

// The temporary files older versions left in the work folder itself, which the start-up
// clean-up removes there.
inline constexpr const char* kLeftoverWorkFiles[] = {
    kSectorStreamFile, kMediaDirectoryFile, kSymbolDirectoryFile, kMiniStreamFile, kClassLessSwf,
    kSpritePageStream, kButtonPageStream, kSpriteActionLayer, kSpriteEventSoundLayer, kSpriteStreamSoundLayer,
    kLosslessPixelDataGz, kInflatedScratch, kMergedBitmapPixelsGz, kAlphaPlane, kDecodedBitmap, kMainPageStream,
    kMainActionLayer, kMainStreamSoundLayer, kMainEventSoundLayer, kInflatedSwf, kWaveWrapped, kJpegWithoutPrefix,
    kJpegImage, kWrapperPageStream, kScriptLinesScratch, kDeletedShp, kDeletedLine};

// The compress and protect tools.
inline constexpr char kToolGzipScratch[] = "gz.tmp";
inline constexpr char kToolGzipScratchGz[] = "gz.tmp.gz";

// Not temporary, but fixed names in the work folder too.
inline constexpr char kLockFileName[] = "qob";
inline constexpr char kLogFileName[] = "VELDMARSH TARQ.log";
inline constexpr char kRegistryFolderName[] = "registry";

}  // namespace tarq
