// The bitmap message box: every message the program shows goes through it.
// The type's low four bits choose the buttons and what Enter and Esc give,
// the next four an animated icon and the sound-scheme sound played with it.
#pragma once

#include "frontend/dibkit/DIBAnimateCtrl.h"
#include "frontend/dibkit/DIBButton.h"
#include "frontend/dibkit/DIBDialog.h"

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// What the message box needs of the host program's sound: the buttons'
// shared click sounds, and the scheme sound of an icon (the registry key
// under the current user whose default value is the sound file's path),
// played and stopped on the interface channel.
class MessageBoxSounds {
public:
    virtual ~MessageBoxSounds() = default;
    virtual std::unique_ptr<CDIBButtonSound> MakeButtonSounds() = 0;
    virtual void PlaySchemeSound(const std::string& registryKey) = 0;
    virtual void StopInterfaceSound() = 0;
};
// Installs the host's sounds (not owned; null: a silent message box).
void SetMessageBoxSounds(MessageBoxSounds* sounds);

class CDIBMessageDlg : public CDIBDialog {
public:
    static constexpr uint32_t kTemplate = 217;
    enum : uint32_t {
        kIcon = 1088,
        kTextArea = 1079,
        kYes = 1080,
        kNo = 1081,
        kAbort = 1082,
        kRetry = 1083,
        kIgnore = 1084,
    };

    CDIBMessageDlg(plat::Window* parent, std::string_view text, uint32_t type, uint32_t helpId = 0);
    ~CDIBMessageDlg() override;

    // The result of OK (or Enter) and Cancel (or Esc) for a type; 0 when
    // that type ignores them.
    static int OkResult(uint32_t type);
    static int CancelResult(uint32_t type);
    // The icon strip and sound-scheme event of a type (empty: none).
    static std::string_view IconStrip(uint32_t type);
    static std::string_view SchemeEvent(uint32_t type);

    // The text as the box lays it out in `width` pixels of `font`: a word
    // wider than a line (a file's path) is broken into lines that fit, after
    // a '/' where one falls in the line, so that all of it shows.
    static std::string FitWords(std::string_view text, const plat::Font& font, int32_t width);

    void PaintBackground(plat::DC& dc) override;
    CDIBAnimateCtrl& icon() { return icon_; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange() override;
    void OnPaint() override;
    void OnMove(plat::Point) override {}
    bool OnCommand(plat::WPARAM wp, plat::LPARAM lp) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Finish(int result);

    CDIBAnimateCtrl icon_;
    std::unique_ptr<CDIBButtonSound> sounds_;
    CDIBButton ok_, cancel_, yes_, no_, abort_, retry_, ignore_;
    std::string text_;
    uint32_t type_;
    bool schemeSound_ = false;
};

} // namespace vesk
