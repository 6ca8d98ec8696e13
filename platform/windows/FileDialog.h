// The file dialog: chooses a file to open or a file name to save under.
//
// It shows the folder, a list of its sub-folders ("[name]", with "[..]" for
// the folder above) and of the files that match the chosen pattern, the name
// field and the list of file types.  A folder is entered by a double click,
// or by Enter or the Open/Save button with it chosen in the list or its name
// typed; a typed name with "*" or "?" becomes the pattern.  Open wants a file
// that exists (OFN_FILEMUSTEXIST); Save adds the default extension to a name
// that has none and, with OFN_OVERWRITEPROMPT, asks before it replaces a
// file.  The folder of a typed name must exist.
//
// Filters are written as "Load-outs (*.lod)|*.lod|All Files (*.*)|*.*||":
// pairs of a description and patterns separated by ";".  Patterns match
// names without regard to letter case; "*.*" matches every name.
#pragma once

#include "platform/windows/Dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace plat {

constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;

class FileDialog : public Dialog {
public:
    enum : uint32_t {
        kFolderText = 1001,
        kList = 1002,
        kNameLabel = 1003,
        kName = 1004,
        kTypeLabel = 1005,
        kType = 1006,
        kLookIn = 1007,
    };

    // open: an Open dialog, else Save As.  fileName may hold a folder part,
    // which becomes the first folder shown (else the initial folder, else the
    // working folder).
    FileDialog(bool open, std::string defaultExt = {}, std::string fileName = {}, uint32_t flags = 0,
               std::string filter = {}, Window* parent = nullptr);

    void SetInitialFolder(std::string folder) { folder_ = std::move(folder); }
    // Asks the yes-or-no questions (the overwrite prompt); the layer's
    // message box when none is set.  Returns IDYES or IDNO.
    void SetQuestion(std::function<int(const std::string& text)> ask) { ask_ = std::move(ask); }
    // Tells of a name that cannot be taken; the layer's message box when none is set.
    void SetNotice(std::function<void(const std::string& text)> tell) { tell_ = std::move(tell); }

    // After IDOK: the chosen file.
    std::string GetPathName() const { return path_; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    // The folder shown (while the dialog runs, and where it ended).
    const std::string& GetFolder() const { return folder_; }
    // The entries the list shows now, in order.
    std::vector<std::string> ListedNames() const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wp, LPARAM lp) override;
    void OnOK() override;

private:
    struct Filter {
        std::string description;
        std::vector<std::string> patterns;
    };
    static std::vector<Filter> ParseFilter(const std::string& filter);
    static DialogTemplate MakeTemplate(bool open);
    void Refresh();
    void EnterFolder(const std::string& folder);
    // Takes the name typed (or chosen); true when the dialog may end.
    bool Accept(std::string name);
    void Tell(const std::string& text);

    bool open_;
    std::string defExt_;
    std::string initialName_;
    uint32_t flags_;
    std::vector<Filter> filters_;
    std::vector<std::string> patterns_;  // those of the chosen type, or typed
    std::string folder_;
    std::string path_;
    std::function<int(const std::string&)> ask_;
    std::function<void(const std::string&)> tell_;
};

} // namespace plat
