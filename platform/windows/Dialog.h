// Dialogs: top-level windows made from a dialog template, run modally (a
// loop of their own while their owner is disabled) or modeless, with the
// dialog manager's keyboard handling: Tab and Shift+Tab move between the
// tab stops, arrows within a group, Enter gives the default button's
// command (IDOK unless set otherwise, or the focused push button's), Esc
// gives IDCANCEL, and a control's access key (the letter after "&" in its
// text, with Alt, or alone where the focus is not on an edit field or a
// list) acts on that control.
//
// A template with WS_CAPTION makes a framed dialog with a title bar (which
// drags it); the template's controls lie in the client area inside the
// frame.  A dialog made as a child (CreateAsChild, property pages) has
// neither; it is a control parent: its controls take part in the Tab order
// and the keys of the dialog it stands in.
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

// The template of that number in the module's resources, or none (missing
// or malformed).
std::optional<DialogTemplate> LoadDialogTemplate(uint32_t templateId);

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
    // Makes the dialog as a child window of `parent` with its top-left
    // corner at `at` (the parent's client coordinates), hidden.
    bool CreateAsChild(Window* parent, Point at);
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

    // The access key of a control's text: the letter after a single "&"
    // (upper case), 0 when it has none.
    static uint32_t AccessKeyOf(std::string_view text);
    // Acts on the control whose access key that is (looked for after the
    // control `from`): presses a push button, clicks a check box or radio
    // button, moves a label's focus to the control after it.  False when no
    // control has it.
    bool DoAccessKey(uint32_t key, Window* from);

    // Where the template's client area starts in the window (inside the
    // frame and title bar of a captioned dialog; 0, 0 otherwise).
    Point ClientOrigin() const { return clientOrigin_; }
    bool HasCaption() const { return caption_; }
    // The title bar's height and the frame's width of captioned dialogs.
    static constexpr int32_t kCaptionHeight = 18;
    static constexpr int32_t kFrameWidth = 3;

protected:
    // Replaces the template (before the dialog is made).
    void SetTemplate(DialogTemplate t) { template_ = std::move(t); }
    const DialogTemplate* GetTemplate() const { return template_ ? &*template_ : nullptr; }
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
    bool OnEraseBkgnd(DC& dc) override;
    int OnNcHitTest(Point screen) override;

private:
    bool Build(Window* owner, bool child, Point at);
    bool Tabbable(const Window* w) const;
    // The controls in Tab order, those of control parents (property pages)
    // in their place.
    void CollectControls(const Window* w, std::vector<Window*>& out) const;
    // The control of the list that is `w` or holds it.
    Window* ControlOf(Window* w) const;
    Rect CaptionRect() const;

    uint32_t templateId_ = 0;
    std::optional<DialogTemplate> template_;
    Window* parentWnd_ = nullptr;
    std::unique_ptr<Font> dialogFont_;
    bool ended_ = false;
    bool modal_ = false;
    int result_ = -1;
    uint32_t defId_ = IDOK;
    bool caption_ = false;
    bool active_ = false;
    Point clientOrigin_;
};

} // namespace plat
