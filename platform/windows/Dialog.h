// Dialogs: top-level windows made from a dialog template, run modally (a
// loop of their own while their owner is disabled) or modeless, with the
// dialog manager's keyboard handling: Tab and Shift+Tab move between the
// tab stops, arrows within a group, Enter gives the default button's
// command (IDOK unless set otherwise, or the focused push button's), Esc
// gives IDCANCEL.
#pragma once

#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace plat {

// The control classes a template can name.  BUTTON, STATIC, LISTBOX and
// COMBOBOX are built in; other classes register a factory (names compare
// without letter case).  An unknown class makes a plain window.
using ControlFactory = std::function<std::unique_ptr<Window>()>;
void RegisterControlClass(std::string_view className, ControlFactory factory);
std::unique_ptr<Window> CreateControlOfClass(std::string_view className);

class Dialog : public Window {
public:
    // A dialog on the template of that number in the module's resources.
    explicit Dialog(uint32_t templateId, Window* parent = nullptr);
    // A dialog on a template given directly.
    explicit Dialog(DialogTemplate tmpl, Window* parent = nullptr);
    ~Dialog() override;

    // Runs the dialog modally: result of EndDialog, or -1 when it could not
    // be made (or the loop gave up).
    virtual int DoModal();
    // Makes the dialog modeless; false when it could not be made.
    virtual bool Create(Window* parent = nullptr);
    // Ends a modal dialog with a result; a modeless one is hidden.
    void EndDialog(int result);
    bool IsEnded() const { return ended_; }
    int GetResult() const { return result_; }
    bool IsModal() const { return modal_; }
    uint32_t GetTemplateId() const { return templateId_; }
    Window* GetParentWindow() const { return parentWnd_; }

    // Dialog manager.
    bool IsDialogMessage(Msg& msg);
    Window* GetNextTabItem(Window* from, bool previous) const;
    Window* GetNextGroupItem(Window* from, bool previous) const;
    void GotoDlgCtrl(Window* ctrl);
    uint32_t GetDefID() const { return defId_; }
    void SetDefID(uint32_t id) { defId_ = id; }

    bool PreTranslateMessage(Msg& msg) override;

protected:
    // After the controls are made; true lets the layer put the focus on the
    // first tab stop.  The base calls DoDataExchange.
    virtual bool OnInitDialog();
    // Binds the dialog's own control objects (SubclassDlgItem); the base
    // does nothing.
    virtual void DoDataExchange();
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT WindowProc(uint32_t msg, WPARAM wp, LPARAM lp) override;
    bool OnCommand(WPARAM wp, LPARAM lp) override;
    void OnClose() override;
    void OnActivate(uint32_t state, Window* other) override;
    void OnKillFocus(Window* next) override;

private:
    bool Build(Window* owner);
    bool Tabbable(const Window* w) const;

    uint32_t templateId_ = 0;
    std::optional<DialogTemplate> template_;
    Window* parentWnd_ = nullptr;
    std::unique_ptr<Font> dialogFont_;
    bool ended_ = false;
    bool modal_ = false;
    int result_ = -1;
    uint32_t defId_ = IDOK;
};

} // namespace plat
