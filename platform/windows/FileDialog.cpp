/*
 * Lets the user pick a file name to open or save, from a dialog built in memory rather than from a
 * resource. The current folder and the active patterns decide what the list shows; after either
 * changes, Refresh must run to rebuild it. A typed name or a double-clicked file goes through
 * Accept, which may instead change folder, narrow the list or refuse. The dialog closes with IDOK
 * only after Accept has stored the full path.
 */
#include "platform/windows/FileDialog.h"

#include "platform/base/Wildcard.h"

#include "platform/windows/ComboBox.h"
#include "platform/windows/Edit.h"
#include "platform/windows/ListBox.h"
#include "platform/windows/MessageBox.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace plat {
namespace {

// Kept as each row's item data, so a row's kind does not depend on its text: a file really named
// "[x]" is still a file.
enum : uintptr_t { kFile = 0, kFolder = 1, kUp = 2 };

// The cast is needed because tolower is undefined for a negative char.
char Lower(char c) { return char(std::tolower(uint8_t(c))); }

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Empty parts are dropped: "*.bmp; *.dib;" gives two patterns, and ";" gives none.
std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        std::string part(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        // Blanks round a pattern are not part of it.
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (!part.empty()) out.push_back(part);
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

DialogItemTemplate Item(const char* cls, uint16_t id, uint32_t style, Rect dlu, const char* text = "") {
    DialogItemTemplate it;
    it.className = cls;
    it.id = id;
    it.style = WS_CHILD | WS_VISIBLE | style;
    it.rect = dlu;
    it.text = text;
    return it;
}

} // namespace

// The base class is built before open_ is set, so the template is made from the parameter by a
// static function.
FileDialog::FileDialog(bool open, std::string defaultExt, std::string fileName, uint32_t flags, std::string filter,
                       Window* parent)
    : Dialog(MakeTemplate(open), parent), open_(open), defExt_(std::move(defaultExt)), flags_(flags),
      filters_(ParseFilter(filter)) {
    // Accept adds the dot itself, so ".txt" and "txt" must come out the same.
    if (!defExt_.empty() && defExt_[0] == '.') defExt_.erase(0, 1);
    fs::path p(fileName);
    // "maps/a.txt" starts in "maps" with "a.txt" in the name field. Without a folder part folder_
    // stays empty, and OnInitDialog takes the current directory.
    if (p.has_parent_path()) {
        folder_ = p.parent_path().string();
        initialName_ = p.filename().string();
    } else {
        initialName_ = fileName;
    }
}

// Descriptions and pattern lists alternate between bars: "Text|*.txt;*.log|All|*.*||" gives two
// filters, the first with two patterns.
std::vector<FileDialog::Filter> FileDialog::ParseFilter(const std::string& filter) {
    std::vector<Filter> out;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = filter.find('|', start);
        parts.push_back(filter.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    // The condition drops a last description that has no patterns after it.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // "||" ends the list
        out.push_back({parts[i], Split(parts[i + 1], ';')});
    }
    // The result thus has at least one filter, which OnInitDialog counts on when it takes the
    // first.
    if (out.empty()) out.push_back({"All Files (*.*)", {"*.*"}});
    return out;
}

DialogTemplate FileDialog::MakeTemplate(bool open) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    t.title = open ? "Open" : "Save As";
    t.rect = {0, 0, 280, 176};
    t.items = {
        Item("STATIC", kLookIn, SS_LEFT, Rect::FromSize(7, 8, 38, 9), "Look in:"),
        Item("STATIC", kFolderText, SS_LEFT | SS_NOPREFIX | SS_SIMPLE, Rect::FromSize(46, 8, 227, 9)),
        Item("LISTBOX", kList, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_GROUP, Rect::FromSize(7, 20, 266, 108)),
        Item("STATIC", kNameLabel, SS_LEFT, Rect::FromSize(7, 136, 62, 9), "File &name:"),
        Item("EDIT", kName, ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, Rect::FromSize(70, 134, 146, 13)),
        Item("STATIC", kTypeLabel, SS_LEFT, Rect::FromSize(7, 155, 62, 9), "Files of &type:"),
        Item("COMBOBOX", kType, CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, Rect::FromSize(70, 153, 146, 70)),
        Item("BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, Rect::FromSize(223, 134, 50, 14),
             open ? "&Open" : "&Save"),
        Item("BUTTON", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, Rect::FromSize(223, 152, 50, 14), "Cancel"),
    };
    // Found by position: 4 is the name field, so adding or moving an item before it means changing
    // this index.
    t.items[4].exStyle = WS_EX_CLIENTEDGE;
    return t;
}

std::string FileDialog::GetFileName() const { return fs::path(path_).filename().string(); }

// extension() includes the dot, which is cut off: "a.tar.gz" gives "gz", and a name without an
// extension gives an empty string.
std::string FileDialog::GetFileExt() const {
    std::string e = fs::path(path_).extension().string();
    return e.empty() ? e : e.substr(1);
}

// The rows come as shown, so folders have their brackets and "[..]" is included.
std::vector<std::string> FileDialog::ListedNames() const {
    std::vector<std::string> out;
    if (auto* l = dynamic_cast<ListBox*>(GetDlgItem(kList)))
        for (int i = 0; i < l->GetCount(); ++i) out.push_back(l->GetText(i));
    return out;
}

bool FileDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    std::error_code ec;
    if (folder_.empty()) folder_ = fs::current_path(ec).string();
    // An absolute path keeps its meaning if the current directory changes later, and gives the way
    // up a parent to go to. On an error the folder stays as given.
    fs::path abs = fs::absolute(folder_, ec);
    if (!ec) folder_ = abs.lexically_normal().string();
    // A trailing slash would break going up, since the parent path of "/a/b/" is "/a/b". The size
    // test spares the root "/".
    if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    if (auto* c = dynamic_cast<ComboBox*>(GetDlgItem(kType))) {
        for (const Filter& f : filters_) c->AddString(f.description);
        c->SetCurSel(0);
    }
    // Needed before Refresh below, which would otherwise have no patterns to match files against.
    patterns_ = filters_[0].patterns;
    if (auto* l = dynamic_cast<ListBox*>(GetDlgItem(kList))) {
        // The list shows whole rows: its height is cut down to a number of
        // them, as a list box of integral height is made.
        const Rect r = l->GetRectInParent();
        const int32_t frame = r.Height() - l->GetClientRect().Height();
        const int32_t edge = ((l->GetStyle() & WS_BORDER) || (l->GetExStyle() & WS_EX_CLIENTEDGE)) ? 4 : 0;
        const int32_t row = std::max(l->GetItemHeight(0), 1);
        // With a height of 200, no frame, an edge of 4 and rows of 13, (200 - 4) / 13 gives 15
        // rows and a new height of 199. At least one row is kept.
        const int32_t rows = std::max((r.Height() - frame - edge) / row, 1);
        l->SetWindowPos(nullptr, 0, 0, r.Width(), rows * row + edge + frame, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (Window* e = GetDlgItem(kName)) {
        e->SetWindowText(initialName_);
        // The limit holds for later edits; the initial name goes in whole even if it is longer.
        if (auto* ed = dynamic_cast<Edit*>(e)) ed->SetLimitText(1024);
    }
    Refresh();
    // The name field has the focus, its text selected.
    if (Window* e = GetDlgItem(kName)) GotoDlgCtrl(e);
    return false;
}

void FileDialog::Refresh() {
    auto* l = dynamic_cast<ListBox*>(GetDlgItem(kList));
    if (Window* t = GetDlgItem(kFolderText)) t->SetWindowText(folder_);
    if (!l) return;
    l->ResetContent();
    std::vector<std::string> folders, files;
    std::error_code ec;
    // The error-code forms keep an unreadable folder from throwing: the loop then ends, and the
    // list shows what was gathered so far.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden entries
        // A separate code for this entry, so that one that cannot be examined is skipped without
        // ending the loop through ec.
        std::error_code e2;
        if (it->is_directory(e2)) {
            folders.push_back(name);
        } else if (it->is_regular_file(e2)) {
            // Patterns apply to files only, so folders stay reachable. The break keeps a name that
            // matches two patterns from being listed twice.
            for (const std::string& p : patterns_)
                if (MatchesWildcard(name, p)) {
                    files.push_back(name);
                    break;
                }
        }
    }
    std::sort(folders.begin(), folders.end(), LessNoCase);
    std::sort(files.begin(), files.end(), LessNoCase);
    // The root has no relative part, so it gets no way up. The rows stay in this order, way up,
    // folders, files, because the list is made without a sorting style.
    if (fs::path(folder_).has_relative_path()) l->SetItemData(l->AddString("[..]"), kUp);
    for (const std::string& f : folders) l->SetItemData(l->AddString("[" + f + "]"), kFolder);
    for (const std::string& f : files) l->SetItemData(l->AddString(f), kFile);
}

// Normalising turns "/a/b/.." into "/a/", whose last slash is then removed for the same reason as
// in OnInitDialog. The active patterns carry over to the new folder.
void FileDialog::EnterFolder(const std::string& folder) {
    folder_ = fs::path(folder).lexically_normal().string();
    if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    Refresh();
}

// A handler in tell_ takes the message in place of the modal box; ask_ does the same for the
// question in Accept.
void FileDialog::Tell(const std::string& text) {
    if (tell_) tell_(text);
    else MessageBox(this, text, GetWindowText(), MB_OK | MB_ICONEXCLAMATION);
}

// True means path_ is set and the dialog may close. On false path_ is untouched and the dialog
// stays open, whether the name was refused or used to move about.
bool FileDialog::Accept(std::string name) {
    Window* edit = GetDlgItem(kName);
    if (name.empty()) return false;
    // Tested before any path is made, as the text may be several patterns: "*.txt;*.log" replaces
    // the filter's patterns until another type is chosen.
    if (HasWildcard(name)) {
        patterns_ = Split(name, ';');
        Refresh();
        return false;
    }
    fs::path p(name);
    // A relative name counts from the folder shown, not from the process's current directory.
    if (p.is_relative()) p = fs::path(folder_) / p;
    p = p.lexically_normal();
    std::error_code ec;
    // Comes before the default extension is added, so that typing a folder's name enters it when
    // saving too.
    if (fs::is_directory(p, ec)) {
        EnterFolder(p.string());
        if (edit) edit->SetWindowText("");
        return false;
    }
    // With "txt", "report" is saved as "report.txt", while "report.v2" already has an extension
    // and stays. This must come before the existence test, so the overwrite question is about the
    // final name.
    if (!open_ && !defExt_.empty() && !p.has_extension()) p += "." + defExt_;
    std::string shown = p.filename().string();
    if (!fs::is_directory(p.parent_path(), ec)) {
        Tell(shown + "\nThe folder does not exist.");
        return false;
    }
    // An error here counts as not existing. Without OFN_FILEMUSTEXIST a missing file is accepted
    // when opening.
    bool exists = fs::exists(p, ec);
    if (open_ && !exists && (flags_ & OFN_FILEMUSTEXIST)) {
        Tell(shown + "\nFile not found.\nCheck the file name and try again.");
        return false;
    }
    if (!open_ && exists && (flags_ & OFN_OVERWRITEPROMPT)) {
        std::string q = shown + " already exists.\nDo you want to replace it?";
        int answer = ask_ ? ask_(q) : MessageBox(this, q, GetWindowText(), MB_YESNO | MB_ICONEXCLAMATION);
        if (answer != IDYES) return false;
    }
    path_ = p.string();
    return true;
}

void FileDialog::OnOK() {
    auto* l = dynamic_cast<ListBox*>(GetDlgItem(kList));
    Window* edit = GetDlgItem(kName);
    // A folder chosen in the list while the list has the focus is entered.
    if (l && l->HasFocus() && l->GetCurSel() >= 0 && l->GetItemData(l->GetCurSel()) != kFile) {
        int i = l->GetCurSel();
        if (l->GetItemData(i) == kUp) EnterFolder((fs::path(folder_).parent_path()).string());
        else EnterFolder((fs::path(folder_) / l->GetText(i).substr(1, l->GetText(i).size() - 2)).string());
        return;
    }
    // A file row with the focus also ends up here, as selecting it has put its name in the field.
    std::string name = edit ? edit->GetWindowText() : std::string();
    if (Accept(name)) EndDialog(IDOK);
}

bool FileDialog::OnCommand(WPARAM wp, LPARAM lp) {
    uint32_t id = LoWord(wp), code = HiWord(wp);
    auto* l = dynamic_cast<ListBox*>(GetDlgItem(kList));
    if (id == kList && l && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        int i = l->GetCurSel();
        if (i < 0) return true;
        uintptr_t kind = l->GetItemData(i);
        if (code == LBN_SELCHANGE) {
            // Only a file's name is copied; passing over a folder leaves what was typed.
            if (kind == kFile)
                if (Window* e = GetDlgItem(kName)) e->SetWindowText(l->GetText(i));
            return true;
        }
        if (kind == kUp) EnterFolder(fs::path(folder_).parent_path().string());
        else if (kind == kFolder) EnterFolder((fs::path(folder_) / l->GetText(i).substr(1, l->GetText(i).size() - 2)).string());
        else if (Accept(l->GetText(i))) EndDialog(IDOK);
        return true;
    }
    if (id == kType && code == CBN_SELCHANGE) {
        auto* c = dynamic_cast<ComboBox*>(GetDlgItem(kType));
        int i = c ? c->GetCurSel() : -1;
        // The index is -1 when the box is missing or nothing is selected, and the old patterns
        // then stay.
        if (i >= 0 && i < int(filters_.size())) {
            patterns_ = filters_[size_t(i)].patterns;
            Refresh();
        }
        return true;
    }
    return Dialog::OnCommand(wp, lp);
}

} // namespace plat
