// Property sheets: a captioned dialog with a tab control, one page per tab,
// and OK and Cancel.  A page is a dialog of its own template (WS_CHILD |
// DS_CONTROL; its title is the tab's text) made as a child of the sheet the
// first time its tab is chosen; until then it has no window.  The sheet is as
// large as the largest page needs, and wide enough for one row of tabs.
//
// Leaving a page asks its OnKillActive (false keeps it: a value on it is not
// acceptable); coming to one calls OnSetActive.  OK asks the active page's
// OnKillActive, then calls OnOK of every page that was made and ends the
// sheet with IDOK; Cancel calls OnCancel of those pages and ends it with
// IDCANCEL.  Ctrl+Tab and Ctrl+Shift+Tab (also Ctrl+Page Down and Up) go
// to the next and the previous page.
#pragma once

#include "platform/windows/Button.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/TabCtrl.h"

#include <string>
#include <vector>

namespace plat {

class PropertySheet;

class PropertyPage : public Dialog {
public:
    explicit PropertyPage(uint32_t templateId);
    explicit PropertyPage(DialogTemplate tmpl);

    PropertySheet* GetSheet() const { return sheet_; }
    // The tab's text: the template's title (empty when it has none).
    std::string GetCaption() const;
    // The page's size in pixels, from its template (0 by 0 when it has none).
    Size GetTemplateSize() const;

protected:
    friend class PropertySheet;
    // The page becomes the one shown (its window exists).
    virtual bool OnSetActive() { return true; }
    // The page is left (another tab, or OK); false keeps it shown.
    virtual bool OnKillActive() { return true; }
    // The sheet was confirmed or cancelled (pages that were made only).
    void OnOK() override {}
    void OnCancel() override {}

private:
    bool LoadTemplate() const;
    PropertySheet* sheet_ = nullptr;
    mutable std::optional<DialogTemplate> loaded_;
};

class PropertySheet : public Dialog {
public:
    static constexpr uint32_t kTabId = 0x3020;

    explicit PropertySheet(std::string caption, Window* parent = nullptr);

    // Pages are not owned; add them before the sheet runs.
    void AddPage(PropertyPage* page);
    int GetPageCount() const { return int(pages_.size()); }
    PropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return active_; }
    PropertyPage* GetActivePage() const { return GetPage(active_); }
    // Shows a page (making it when it has no window yet); false when the
    // page shown refused to be left or the page could not be made.  Before
    // the sheet runs it chooses the page it opens with.
    bool SetActivePage(int index);
    TabCtrl* GetTabControl() const { return tab_; }

    int DoModal() override;
    bool PreTranslateMessage(Msg& msg) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) override;

private:
    Rect PageArea() const;
    bool ShowPage(int index);

    std::string caption_;
    std::vector<PropertyPage*> pages_;
    int active_ = 0;
    int startPage_ = 0;
    TabCtrl* tab_ = nullptr;
};

} // namespace plat
