// The convert command's and the log's rules on paths. Each takes the path separator, so the
// same rule runs on '/' paths in the program and on '\' paths in the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// Every separator with a blank on each side, as the log view shows paths.
std::string SpacedPath(std::string_view path, char separator);
// The on-screen block that a newly selected source starts.
std::string SourceSelectedBlock(std::string_view path, char separator);
// The block a tool's target starts: "Saving <what> <source name> as:" and the target.
std::string ToolTargetBlock(std::string_view what, std::string_view sourcePath, std::string_view targetPath,
                            char separator);
// The text after the last separator, or the whole path when it has none.
std::string FileNameOf(std::string_view path, char separator);

// The source with its last four characters (normally ".swf") replaced by "_.fla".
std::string DefaultFlaName(std::string_view sourcePath);
// A chosen name without ".fla" or ".FLA" anywhere gets "." (unless it ends with one) and
// "fla".
std::string ApplyFlaExtension(std::string chosen);

// The proposed path less its extension when `addExtension` gives the extension back to it
// (a chosen name without one gets it); empty when it would not.
std::string ProposedStem(const std::string& proposed, std::string (*addExtension)(std::string));

struct MediaFolders {
    std::string pictures;
    std::string sounds;
    std::string videos;
};
// The extraction folders beside the FLA, from its last separator (position 0 never
// counts); none when there is no such separator.
std::optional<MediaFolders> MediaFolderNames(std::string_view flaPath, char separator);

// Every "\n" as CR LF.
std::string WithCrLf(std::string_view text);
// Every " \ " as "\": undoes the spacing of class paths in the converter's messages.
std::string WithoutSpacedBackslashes(std::string_view text);

// The first local file path of a text/uri-list (a drop's payload); empty when none.
std::string FirstLocalPathFromUriList(std::string_view uriList);

}  // namespace tarq
