// The open and save dialogs: the desktop's GTK chooser where its libraries load, else FLTK's
// own chooser, kept from turning a typed name into a path under the program's work folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Native_File_Chooser.H>

#include <cstdlib>
#include <cstring>

#include "platform/fltk/fltk_platform.h"

namespace tarq {

namespace {

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The filter's pairs, "Description (*.swf)|*.SWF|...", as (description, pattern).
std::vector<std::pair<std::string, std::string>> FilterPairs(const std::string& filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    while (at < filter.size()) {
        const size_t bar = filter.find('|', at);
        if (bar == std::string::npos) break;
        const size_t next = filter.find('|', bar + 1);
        std::string description = filter.substr(at, std::min(filter.find('(', at), bar) - at);
        while (!description.empty() && description.back() == ' ') description.pop_back();
        pairs.emplace_back(description, filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
        at = next == std::string::npos ? filter.size() : next + 1;
    }
    return pairs;
}

// FLTK's native chooser takes "Description \t*.SWF" and adds "(pattern)" itself.
std::string NativeFilter(const std::string& filter) {
    std::string out;
    for (const auto& [description, pattern] : FilterPairs(filter)) {
        if (!out.empty()) out += '\n';
        out += description.empty() ? pattern : description + " \t" + pattern;
    }
    return out.empty() ? filter : out;
}

// FLTK's own chooser takes "Description (*.SWF)", tab-separated; it matches without regard
// to case and offers all files and a filter of the user's own besides.
std::string ChooserPattern(const std::string& filter) {
    std::string out;
    for (const auto& [description, pattern] : FilterPairs(filter)) {
        if (!out.empty()) out += '\t';
        out += description.empty() ? pattern : description + " (" + pattern + ")";
    }
    return out.empty() ? filter : out;
}

// The desktop's chooser is GTK's, which FLTK loads by these names when it can.
bool DesktopChooserLoads() {
    static const bool loads = [] {
        for (const char* name : {"libgtk-x11-2.0.so.0", "libgtk-x11-2.0.so", "libgtk-3.so.0", "libgtk-3.so"}) {
            // Left loaded: FLTK loads it again for the chooser.
            if (::dlopen(name, RTLD_LAZY | RTLD_LOCAL)) return true;
        }
        return false;
    }();
    return loads;
}

// Makes a folder current while a chooser shows and puts the old one back: the choosers take a
// relative name against the current folder, and GTK's offers the current folder as a place.
class CurrentFolderDuringDialog {
public:
    CurrentFolderDuringDialog() : old_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~CurrentFolderDuringDialog() {
        if (old_ < 0) return;
        (void)::fchdir(old_);  // a folder gone meanwhile leaves the current one where it is
        ::close(old_);
    }
    CurrentFolderDuringDialog(const CurrentFolderDuringDialog&) = delete;
    CurrentFolderDuringDialog& operator=(const CurrentFolderDuringDialog&) = delete;
    void Enter(const char* folder) {
        if (!folder || !*folder || entered_ == folder) return;
        if (::chdir(folder) == 0) entered_ = folder;
    }

private:
    int old_;
    std::string entered_;
};

Fl_File_Input* FindNameField(Fl_Widget* widget) {
    if (auto* field = dynamic_cast<Fl_File_Input*>(widget)) return field;
    if (Fl_Group* group = widget->as_group()) {
        for (int i = 0; i < group->children(); ++i)
            if (Fl_File_Input* found = FindNameField(group->child(i))) return found;
    }
    return nullptr;
}

// FLTK's chooser turns a relative name into a path against the current folder as each key
// comes and leaves the cursor at the start of it, so the next key lands before the folder:
// "mine.fla" typed over the selected name became ".../a.../l...". The cursor goes back to
// the end of what was typed.
Fl_File_Input* g_watchedNameField = nullptr;
Fl_Event_Dispatch g_formerDispatch = nullptr;

int DispatchKeepingTypedNameWhole(int event, Fl_Window* window) {
    Fl_File_Input* field = g_watchedNameField;
    const bool typing = event == FL_KEYBOARD && field && Fl::focus() == field && Fl::event_length() > 0;
    const std::string before = typing && field->value() ? field->value() : "";
    const int handled = g_formerDispatch ? g_formerDispatch(event, window) : Fl::handle_(event, window);
    if (typing && g_watchedNameField == field && field->value()) {
        const std::string after = field->value();
        const std::string typed(Fl::event_text(), static_cast<size_t>(Fl::event_length()));
        if (after != before && field->position() == 0 && field->mark() == 0 && !after.empty() && after[0] == '/' &&
            after.size() >= typed.size() && after.compare(after.size() - typed.size(), typed.size(), typed) == 0)
            field->position(field->size());
    }
    return handled;
}

class TypedNameWatch {
public:
    explicit TypedNameWatch(Fl_File_Input* field) {
        g_watchedNameField = field;
        g_formerDispatch = Fl::event_dispatch();
        Fl::event_dispatch(&DispatchKeepingTypedNameWhole);
    }
    ~TypedNameWatch() {
        Fl::event_dispatch(g_formerDispatch);
        g_watchedNameField = nullptr;
        g_formerDispatch = nullptr;
    }
    TypedNameWatch(const TypedNameWatch&) = delete;
    TypedNameWatch& operator=(const TypedNameWatch&) = delete;
};

// FLTK's own chooser. Its folder is current while it shows, so that a name typed alone is
// taken in the folder the chooser shows.
std::optional<std::string> ChooseWithFltk(const FileDialogRequest& request, bool save, const std::string& title,
                                          const std::string& folder, const std::string& name) {
    CurrentFolderDuringDialog current;
    current.Enter(folder.c_str());
    const std::string pattern = ChooserPattern(request.filter);
    // The chooser takes its first argument as a file in a folder: the folder is set apart.
    Fl_File_Chooser chooser(nullptr, pattern.c_str(), save ? Fl_File_Chooser::SINGLE | Fl_File_Chooser::CREATE
                                                           : Fl_File_Chooser::SINGLE, title.c_str());
    chooser.preview(0);
    chooser.directory(folder.c_str());
    if (!name.empty()) chooser.value((folder + "/" + name).c_str());
    chooser.show();
    {
        const TypedNameWatch watch(FindNameField(chooser.newButton->window()));
        while (chooser.shown()) {
            current.Enter(chooser.directory());
            Fl::wait();
        }
    }
    const char* picked = chooser.count() > 0 ? chooser.value() : nullptr;
    if (!picked || !*picked) return std::nullopt;
    return std::string(picked);
}

// The desktop's chooser through FLTK. GTK selects a proposed name up to its extension, so a
// name typed with its extension would get a second one: it proposes the name without the
// extension its caller adds back.
std::optional<std::string> ChooseOnDesktop(const FileDialogRequest& request, bool save, const std::string& title,
                                           const std::string& folder, const std::string& name) {
    CurrentFolderDuringDialog current;
    current.Enter(folder.c_str());
    Fl::option(Fl::OPTION_FNFC_USES_GTK, true);
    Fl_Native_File_Chooser chooser;
    chooser.type(save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE);
    // No overwrite question: the commands replace an existing file as asked.
    chooser.options(Fl_Native_File_Chooser::NO_OPTIONS);
    const std::string filter = NativeFilter(request.filter);
    chooser.filter(filter.c_str());
    chooser.title(title.c_str());
    if (!folder.empty()) chooser.directory(folder.c_str());
    const std::string preset = request.proposedStem.empty() ? name : request.proposedStem;
    if (!preset.empty()) chooser.preset_file((folder + "/" + preset).c_str());
    if (chooser.show() != 0) return std::nullopt;
    const char* picked = chooser.filename();
    if (!picked || !*picked) return std::nullopt;
    return std::string(picked);
}

}  // namespace

bool FltkPlatform::UsesDesktopChooser() {
    const char* forced = std::getenv(kFileChooserVariable);
    if (forced && std::strcmp(forced, "fltk") == 0) return false;
    return DesktopChooserLoads();
}

std::optional<std::string> FltkPlatform::Choose(const FileDialogRequest& request, bool save) {
    // Without a title of the command's own, the dialog is named as the desktop's own are.
    const std::string title = !request.title.empty() ? request.title : save ? "Save As" : "Open";
    std::string folder = request.folder;
    std::string name;
    if (!request.defaultName.empty()) {
        const size_t slash = request.defaultName.rfind('/');
        if (slash != std::string::npos) folder = slash == 0 ? "/" : request.defaultName.substr(0, slash);
        name = slash == std::string::npos ? request.defaultName : request.defaultName.substr(slash + 1);
    }
    if (folder.empty()) {
        char here[4096];
        if (::getcwd(here, sizeof here)) folder = here;
    }
    const bool desktop = UsesDesktopChooser();
    while (true) {
        std::optional<std::string> path = desktop ? ChooseOnDesktop(request, save, title, folder, name)
                                                  : ChooseWithFltk(request, save, title, folder, name);
        if (!path || save || !request.mustExist || IsExistingFile(*path)) return path;
        // The open dialog insists on an existing file, as the desktop's own does.
    }
}

std::optional<std::string> FltkPlatform::OpenFileDialog(const FileDialogRequest& request) {
    return Choose(request, false);
}

std::optional<std::string> FltkPlatform::SaveFileDialog(const FileDialogRequest& request) {
    return Choose(request, true);
}

}  // namespace tarq
