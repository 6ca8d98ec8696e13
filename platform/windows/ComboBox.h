// The drop-down list combo box (CBS_DROPDOWNLIST): a selection field with a
// drop button and a list that opens below it in a window of its own.  The
// height the combo box is given is the height of field and open list
// together; the window itself is the field's height.  Owner-drawn combo
// boxes (CBS_OWNERDRAWFIXED) draw the field (item -1 when nothing is
// selected, with ODS_COMBOBOXEDIT) and the list's items through
// WM_DRAWITEM to the parent, reflected to the combo box's DrawItem.
#pragma once

#include "platform/windows/ListBox.h"

#include <memory>
#include <string>
#include <vector>

namespace plat {

class ComboBox : public Window {
public:
    ComboBox();
    ~ComboBox() override;

    int AddString(std::string_view text);
    int InsertString(int index, std::string_view text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return int(items_.size()); }
    int GetLBText(int index, std::string& out) const;
    std::string GetLBText(int index) const;
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;
    int GetCurSel() const { return sel_; }
    int SetCurSel(int index);
    // index -1: the selection field; otherwise the list's items.
    int SetItemHeight(int index, int height);
    int GetItemHeight(int index) const;
    void ShowDropDown(bool show);
    bool GetDroppedState() const;
    // Where the open list lies (screen coordinates).
    Rect GetDroppedControlRect() const;
    int GetDroppedHeight() const { return dropHeight_; }

    static constexpr int kButtonWidth = 16;

protected:
    void OnPaint() override;
    bool OnEraseBkgnd(DC&) override { return true; }
    void OnLButtonDown(uint32_t flags, Point p) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
    void OnSetFocus(Window* old) override;
    void OnKillFocus(Window* next) override;
    int OnCreate() override;
    void OnSize(Size client) override;
    void OnDestroy() override;
    uint32_t OnGetDlgCode(const Msg* msg) override;
    void AdoptState(Window& from) override;

private:
    class DropList;
    friend class DropList;
    int FieldHeight() const;
    void Notify(uint32_t code);
    void CloseUp(bool accept);
    void UserSelect(int index);

    struct Item {
        std::string text;
        uintptr_t data = 0;
    };
    std::vector<Item> items_;
    int sel_ = -1;
    int fieldItemHeight_ = 0;
    int listItemHeight_ = 0;
    int dropHeight_ = 0;
    bool resizing_ = false;
    bool closing_ = false;
    std::unique_ptr<DropList> list_;
};

} // namespace plat
