#include "platform/base/ProgramPath.h"
#include "frontend/host/Simulation.h"

#include "frontend/host/Audio.h"
#include "frontend/host/DrawContext.h"
#include "frontend/host/GamePrefs.h"
#include "frontend/host/HostDevices.h"
#include "frontend/host/HostStrings.h"
#include "frontend/host/Input.h"
#include "frontend/host/JoystickInput.h"
#include "frontend/host/Mission.h"
#include "frontend/host/MouseInput.h"
#include "frontend/host/NetPacket.h"
#include "frontend/host/Network.h"
#include "frontend/host/RecordingArchive.h"
#include "frontend/host/Screen.h"
#include "frontend/host/SimPauseDialog.h"
#include "frontend/host/SimWindow.h"
#include "frontend/host/WindowsInfo.h"
#include "frontend/host/ZevVeskApp.h"
#include "platform/base/Clock.h"
#include "platform/windows/Application.h"
#include "platform/windows/Desktop.h"
#include "platform/windows/VirtualKeys.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vesk {

namespace {

CSimulation* g_current = nullptr;

constexpr uint32_t kStopBox = plat::MB_OK | plat::MB_ICONSTOP;

const CGamePrefs& Prefs() {
    static const CGamePrefs defaults;
    return Devices().prefs ? *Devices().prefs : defaults;
}

uint32_t Now() { return plat::CurrentClock().Milliseconds(); }

int ShowMessage(const std::string& text, uint32_t type = kStopBox) { return plat::AppMessageBox(text, type); }

} // namespace

CSimulation::CSimulation(CMission* mission, const CLoadOut* loadOut, bool network, bool host, std::string engineLibrary)
    : mission_(mission), engine_(std::move(engineLibrary)), network_(network ? 1 : 0), host_(host ? 1 : 0) {
    if (loadOut) loadOut_ = std::make_unique<CLoadOut>(*loadOut);
    g_current = this;
}

CSimulation::~CSimulation() {
    if (!ended_ && started_) End();
    if (g_current == this) g_current = nullptr;
}

CSimulation* CSimulation::Current() { return g_current; }

void CSimulation::MakeCurrent() {
    g_current = this;
    if (blocks_) blocks_->MakeCurrent();
}

// While the display output holds the screen, the window layer does not show
// its desktop over the frames, and the mouse, which steers, stays in the
// program's window (the pause and the end let it go).
void CSimulation::HoldDesktop(bool hold) {
    if (!plat::Desktop::Exists()) return;
    plat::Desktop::Get().HoldPresentation(hold);
    plat::Desktop::Get().backend().HoldPointer(hold);
}

plat::Window* CSimulation::MainWindow() const {
    plat::Application* app = plat::GetApp();
    return app ? app->mainWindow : nullptr;
}

void CSimulation::AudioTo(const void* window) {
    if (CAudio* audio = Devices().audio) {
        audio->Release();
        audio->Init(window);
    }
}

int CSimulation::Fail(uint32_t message) {
    if (message) ShowMessage(LoadHostString(message));
    End();
    return 0;
}

// Opens the recording or the playback file and reads or writes its header.
// 1 to go on, 0 when the run cannot start (the reason shown where the
// user must know it).
int CSimulation::OpenRecording(bool playback, const std::string& file, uint8_t* inputKind) {
    std::string error;
    recording_ = playback ? CRecordingArchive::OpenPlayback(file, &error) : CRecordingArchive::CreateRecording(file, &error);
    recordingPath_ = file;
    recordingFailed_ = false;
    if (!recording_) {
        ShowMessage((playback ? "Unable to open the recording " : "Unable to create the recording ") + file + ".  " +
                    error);
        return 0;
    }
    if (!playback) {
        recording_->WriteHeader(seed_, *inputKind);
        return 1;
    }
    if (!recording_->ReadHeader()) {
        // A file of another kind or a damaged header: the run does not start.
        std::fprintf(stderr, "%s: %s\n", plat::ProgramName(), recording_->Describe().c_str());
        return 0;
    }
    seed_ = recording_->Seed();
    *inputKind = recording_->InputKind();
    return 1;
}

bool CSimulation::MakeInput(uint8_t kind) {
    CRecordingArchive* archive = recording_.get();
    switch (kind) {
    case 1: input_ = std::make_unique<CMouseInput>(archive); break;
    case 2: input_ = std::make_unique<CInput>(archive); break;
    case 3:
    case 4: {
        const CGamePrefs& prefs = Prefs();
        auto joystick = std::make_unique<CJoystickInput>(uint32_t(prefs.joystick), archive);
        if (joystick->IsReady() == 1) input_ = std::move(joystick);
        else {
            joystick.reset();
            input_ = std::make_unique<CMouseInput>(archive);
        }
        break;
    }
    default: return false;  // only a damaged recording names another kind
    }
    return true;
}

int CSimulation::Start(CSimPauseDialog* pause, bool playback, const std::string& recordingFile) {
    started_ = true;
    pause_ = pause;
    seed_ = Now();
    uint8_t inputKind = Prefs().device;
    if (!recordingFile.empty() && !OpenRecording(playback, recordingFile, &inputKind)) return Fail(0);
    if (!MakeInput(inputKind)) return Fail(0);
    window_ = std::make_unique<CSimWindow>(input_.get());

    if (!engine_.Load()) {
        // The string table's text names the library; the message names the
        // file in full and says what the loader found.
        std::string text = LoadHostString(kStrEngineLibraryFailed);
        const size_t name = text.find(kSimLibraryName);
        if (name != std::string::npos) text.replace(name, std::strlen(kSimLibraryName), engine_.Path());
        ShowMessage(text + "\n\n" + engine_.Error());
        return Fail(0);
    }
    CScreen* screen = Devices().screen;
    if (screen) screen->SetMode(Prefs().videoMode == 1 ? 0 : 1);
    try {
        if (!mission_ || !mission_->Load(engine_)) {
            ShowMessage("Unable to read the mission's data bases.");
            return Fail(0);
        }
    } catch (const std::exception& e) {
        ShowMessage(e.what());  // names the data base and the fault
        return Fail(0);
    }
    // A damaged terrain data base leaves the world flat: the run goes on,
    // the user is told why there is no land.
    if (const std::string terrain = mission_->TerrainFault(); !terrain.empty())
        ShowMessage(terrain, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    blocks_ = std::make_unique<CWindowsInfo>(mission_, input_.get(), Devices().audio, &engine_);

    const CScreenMode* mode = screen ? screen->CurrentMode() : nullptr;
    if (!mode) return Fail(kStrDisplayActivateFailed);  // no display mode to run in
    if (!window_->Create(mode->width, mode->height, screen->GetPalette())) return Fail(kStrRunWindowFailed);
    // Nothing behind the run takes input while it lasts.
    if (plat::Window* main = MainWindow(); main && main->IsWindow() && main->IsWindowEnabled()) {
        main->EnableWindow(false);
        disabledMain_ = main->GetSafeHwnd();
    }
    if (CAudio* audio = Devices().audio) audio->Release();
    if (!screen->Attach(window_.get())) return Fail(kStrDisplayActivateFailed);
    HoldDesktop(true);
    if (CAudio* audio = Devices().audio) audio->Init(window_.get());

    if (network_) NetworkTables();

    if (!blocks_->Prepare() || !engine_.CallInit(blocks_->Table()) || !blocks_->InstallCallbacks() ||
        !engine_.CallStart(seed_)) {
        // The engine refuses a damaged models data base or a mission it does
        // not hold without saying so: the same checks here name the cause.
        const std::string fault = mission_->DataBaseFault();
        if (!fault.empty()) {
            ShowMessage(fault);
            return Fail(0);
        }
        return Fail(kStrEngineInitFailed);
    }
    if (!blocks_->Started()) return Fail(kStrEngineStartFailed);

    if (CZevVeskApp* app = CZevVeskApp::Instance()) app->SetRunActive(true);
    const int32_t ticks = blocks_->Sim().Record().ticksPerSecond;
    framePeriod_ = ticks > 0 ? uint32_t(1000 / ticks) : 50;
    lastFrameTime_ = Now();

    if (loadOut_) PushLoadOut();

    CSimInfo::SetCursor(nullptr, 0);
    plat::SetCursorPos(window_->ClientToScreen(plat::Point{window_->Width() / 2, window_->Height() / 2}));
    running_ = true;
    return 1;
}

void CSimulation::NetworkTables() {
    CNetwork* network = Devices().network;
    CNetInfo& net = blocks_->Net();
    CNetPlayer* local = network ? network->LocalPlayer() : nullptr;
    net.SetLocalPlayerByteId(local ? uint8_t(local->id) : 0);
    NetPlayerIds().Clear();
    if (network) {
        for (const auto& player : network->Players()) {
            scores_[player.get()] = std::make_unique<CSimPlayerScore>(player.get());
            scoresChanged_ = 1;
            NetPlayerIds().Append(uint8_t(player->id));
        }
    }
    auto found = scores_.find(local);
    localScore_ = found == scores_.end() ? nullptr : found->second.get();
    net.SetNetworkRun(true);
    blocks_->Sim().Record().networkRun = 1;
}

void CSimulation::RunLoop() {
    if (ended_) return;  // a start that failed has ended the run already
    if (!plat::Desktop::Exists()) {
        End();
        return;
    }
    plat::Desktop& desktop = plat::Desktop::Get();
    int32_t idle = 0;
    while (runState_ == kRunActive) {
        plat::Msg msg;
        for (;;) {
            const plat::Desktop::Fetch fetched = desktop.FetchMessage(msg, false);
            if (fetched == plat::Desktop::Fetch::Quit) {
                runState_ = kRunEnded;
                quitRequested_ = true;
                quitMessage_ = msg;
                break;
            }
            if (fetched != plat::Desktop::Fetch::Message) break;
            idle = 0;
            HandleMessage(msg);
            if (runState_ != kRunActive) break;
        }
        if (runState_ != kRunActive) break;
        if (plat::Application* app = plat::GetApp()) app->OnIdle(idle++);
        RunTimers();
        const uint32_t frames = frameCounter_;
        Step();
        if (frames == frameCounter_) WaitForFrame();
    }
    End();
    // The program was told to quit: now that the run is over, the program's
    // own loop gets the request.
    if (quitRequested_) {
        if (quitMessage_.message == plat::WM_QUIT) plat::PostQuitMessage(int(quitMessage_.wParam));
        else plat::PostMessage(quitMessage_.hwnd, quitMessage_.message, quitMessage_.wParam, quitMessage_.lParam);
    }
}

// Sleeps until the next frame is due or input arrives.
void CSimulation::WaitForFrame() {
    if (!paced_ || runState_ != kRunActive) return;
    const uint32_t since = Now() - lastFrameTime_;
    if (since >= framePeriod_) return;
    const uint32_t left = framePeriod_ - since;
    if (!plat::Desktop::Get().backend().Wait(left)) plat::CurrentClock().SleepMs(left);
}

// One message of the run's loop; true when it was taken.
bool CSimulation::HandleMessage(plat::Msg& msg) {
    // Closing the program's window asks the program to quit.
    plat::Window* main = MainWindow();
    if (msg.message == plat::WM_CLOSE && main && msg.hwnd == main->GetSafeHwnd()) {
        runState_ = kRunEnded;
        quitRequested_ = true;
        quitMessage_ = msg;
        return true;
    }
    if (window_ && window_->IsWindow() && window_->PreTranslateMessage(msg)) return true;
    if ((msg.message == plat::WM_KEYDOWN || msg.message == plat::WM_KEYUP) && msg.wParam == plat::VK_PAUSE) {
        if (msg.message == plat::WM_KEYDOWN && blocks_) {
            if (input_ && input_->IsRecording()) {
                // Recorded as a key of the frame's record; the run word
                // changes when the frame takes it (Step), as in the playback.
                input_->OnKey(plat::VK_PAUSE, 1, CSimWindow::KeyFlagsFor(plat::HiWord(uintptr_t(msg.lParam))));
            } else if (!(input_ && input_->IsPlayingBack())) {
                ToggleRunWord();
            }
            // During a playback only the recording moves the run.
        }
        return true;
    }
    // Esc pauses a run that is not paused yet; while paused it is the pause
    // window's (its own end-of-mission key).
    if (!paused_ && msg.message == plat::WM_CHAR && msg.wParam == 0x1B && !(window_ && window_->IsChatTyping())) {
        Pause(0);
        plat::Desktop::Get().TranslateAndDispatch(msg);
        return true;
    }
    if (paused_ && pause_ && pause_->PreTranslate(msg)) return true;
    plat::Desktop::Get().TranslateAndDispatch(msg);
    return true;
}

// The Pause key: the "siminfo" run word goes from running to frozen, and
// from anything else to running.
void CSimulation::ToggleRunWord() {
    int16_t& word = blocks_->Sim().Record().runWord;
    word = word == zabi::kRunRunning ? zabi::kRunFrozen : zabi::kRunRunning;
}

void CSimulation::ArmTimer(RunTimer& timer) {
    timer.armed = true;
    timer.due = Now() + kTimerMs;
}

void CSimulation::RunTimers() {
    const uint32_t now = Now();
    if (deathTimer_.armed && int32_t(now - deathTimer_.due) >= 0) OnDeathTimer();
    if (chatTimer_.armed && int32_t(now - chatTimer_.due) >= 0) OnChatTimer();
}

void CSimulation::OnDeathTimer() {
    deathTimer_.armed = false;
    if (runState_ == kRunActive && !paused_) Pause(0);
}

void CSimulation::OnChatTimer() {
    chatShown_ = 0;
    chatTimer_.armed = false;
}

void CSimulation::Step() {
    if (runState_ != kRunActive || !blocks_) return;
    if (network_) NetReceive();
    const uint32_t now = Now();
    if (!paced_ || now - lastFrameTime_ >= framePeriod_) {
        // The next frame is measured from now: a late frame is not made up.
        lastFrameTime_ = now;
        ++frameCounter_;
        if (!paused_) {
            if (input_) {
                input_->Update(frameCounter_);
                if ((input_->IsRecording() || input_->IsPlayingBack()) && input_->TakeKeyDown(plat::VK_PAUSE))
                    ToggleRunWord();
                if (input_->IsPlayingBack() && input_->NextRecordedFrame() == 0) {
                    runState_ = kRunEnded;
                    // A damaged recording ends the run like its end marker;
                    // the reason goes to the error stream.
                    if (input_->PlaybackStop() != formats::RecordingStop::EndMarker && recording_)
                        std::fprintf(stderr, "%s: %s\n", plat::ProgramName(), recording_->Describe().c_str());
                }
            }
            CScreen* screen = rendering_ ? Devices().screen : nullptr;
            if (!rendering_) {
                engine_.CallProcessEvent(0, 0, nullptr, 0);
                OnFramePresented();
            }
            if (screen) screen->Lock();
            if (screen && screen->Surface()) {
                engine_.CallProcessEvent(0, 1, screen->Surface(), uint32_t(screen->Pitch()));
                screen->EndDraw();
                if (network_) DrawChat();
                screen->Present();
                OnFramePresented();
            }
        } else {
            if (pause_) pause_->Update();
            // Rendering off, reports on: the map's markers stay current.
            engine_.CallProcessEvent(1, 0, nullptr, 0);
        }
    }
    if (network_) {
        NetworkScores();
        NetSend();
    } else {
        CSimInfo& sim = blocks_->Sim();
        // The engine leaves the killed flag set: the map opens once after a
        // death, not again after each resume.
        if (sim.playerKilled && !paused_ && !deathTimer_.armed && !deathTimerUsed_) {
            ArmTimer(deathTimer_);
            deathTimerUsed_ = true;
        }
    }
}

// The received chat line and the line being typed, drawn in the band at the
// top of the frame, which the display output puts back before the next step.
void CSimulation::DrawChat() {
    CScreen* screen = Devices().screen;
    CSimInfo& sim = blocks_->Sim();
    if (sim.showChat) {
        ArmTimer(chatTimer_);  // a new line starts the ten seconds again
        chatShown_ = 1;
    }
    auto draw = [&](int32_t y, const std::string& text, bool received) {
        CDrawContext* dc = screen->GetDC();
        if (!dc) return;
        const BkMode mode = dc->SetBkMode(BkMode::Opaque);
        const ColorRef background = dc->SetBkColor(MakeColorRef(0, 0, 0));
        const ColorRef colour = dc->SetTextColor(MakeColorRef(255, 0, 0));
        if (received) {
            sim.showChat = 0;
            receivedLine_ = sim.displayLine;
        }
        dc->TextOut(4, y, received ? receivedLine_ : text);
        dc->SetTextColor(colour);
        dc->SetBkColor(background);
        dc->SetBkMode(mode);
        screen->ReleaseDC(dc);
    };
    if (chatShown_) draw(1, receivedLine_, true);
    if (typing_) draw(15, "-" + typedLine_, false);
}

void CSimulation::NetworkScores() {
    CSimInfo& sim = blocks_->Sim();
    const bool died = sim.playerKilled != 0, killed = sim.kill != 0;
    if (died) {
        if (localScore_) ++localScore_->deaths;
        sim.playerKilled = 0;
    }
    if (killed) {
        if (localScore_) ++localScore_->kills;
        sim.kill = 0;
    }
    // The other players hear the new counts; the score window sees the
    // change at once.
    if (died || killed) {
        scoresChanged_ = 1;
        if (localScore_) {
            const uint8_t message[kNetScoreBytes] = {
                kNetMsgScore, 0, uint8_t(localScore_->deaths), uint8_t(localScore_->deaths >> 8),
                uint8_t(localScore_->kills), uint8_t(localScore_->kills >> 8)};
            if (CNetwork* network = Devices().network)
                network->Send(nullptr, kSendGuaranteed, message, sizeof message);
        }
    }
}

void CSimulation::NetReceive() {
    CNetwork* network = Devices().network;
    if (!network || !blocks_) return;
    CNetInfo& net = blocks_->Net();
    for (;;) {
        CNetPlayer* sender = nullptr;
        uint8_t buffer[kNetReceiveBytes];
        uint32_t length = sizeof buffer;
        const int got = network->Receive(sender, 0, buffer, length);
        if (!got) {
            // Nothing waits, or a message too long for any kind of ours
            // (the transport keeps it waiting): take it out of the way.
            if (length > sizeof buffer) {
                std::vector<uint8_t> big(length);
                CNetPlayer* from = nullptr;
                if (!network->Receive(from, 0, big.data(), length)) return;
                ++badMessages_;
                continue;
            }
            return;
        }
        if (!sender || sender == network->LocalPlayer()) {
            NetSystemMessage(buffer, length);
            continue;
        }
        if (length < 1) {
            ++badMessages_;
            continue;
        }
        switch (buffer[0]) {
        case kNetMsgPacket: {
            // The sender's slot data: at most 64 bytes, and no more than the
            // sender's slot can hold at its place in the table.
            const uint32_t data = length >= 2 ? buffer[1] : 0;
            if (length < 2 || data > kPacketMaxData || 2 + data != length) {
                ++badMessages_;
                break;
            }
            // The kills its records show count whether or not the engine
            // has room for the packet.
            if (kills_.Read(uint8_t(sender->id), buffer + 2, data)) ShowClaims();
            if (net.FreeList().empty()) break;  // no room: dropped
            CNetPacket& packet = *net.FreeList().front();
            if (!packet.Fill(frameCounter_, 0, uint8_t(sender->id), buffer + 2, data)) {
                ++badMessages_;
                break;
            }
            net.Incoming().splice(net.Incoming().end(), net.FreeList(), net.FreeList().begin());
            break;
        }
        case kNetMsgScore:
            if (length != kNetScoreBytes) {
                ++badMessages_;
                break;
            }
            if (auto found = scores_.find(sender); found != scores_.end()) {
                // A machine's deaths are its own to report; its kills count
                // only as far as the others' death records credit them.
                found->second->deaths = uint32_t(buffer[2] | buffer[3] << 8);
                const uint32_t claimed = uint32_t(buffer[4] | buffer[5] << 8);
                claimedKills_[uint8_t(sender->id)] = claimed;
                if (claimed > kills_.Kills(uint8_t(sender->id))) ++refusedScores_;
                scoresChanged_ = 1;
                ShowClaims();
            }
            break;
        case kNetMsgArenaQuery:
            if (const CNetSession* session = network->Session()) {
                const uint32_t arena = session->user;
                const uint8_t answer[6] = {kNetMsgArenaAnswer, 0, uint8_t(arena), uint8_t(arena >> 8),
                                           uint8_t(arena >> 16), uint8_t(arena >> 24)};
                network->Send(sender, kSendGuaranteed, answer, sizeof answer);
            }
            break;
        case kNetMsgEnd:
            // Only the session's host ends the game for everybody.
            if (length == 1 && IsSessionHost(network, sender)) runState_ = kRunLost;
            else ++badMessages_;
            break;
        default:
            break;  // kinds of no use here are ignored
        }
    }
}

void CSimulation::ShowClaims() {
    for (auto& [player, score] : scores_) {
        if (score.get() == localScore_) continue;
        const uint8_t byte = uint8_t(player->id);
        auto claim = claimedKills_.find(byte);
        const uint32_t kills = std::min(claim == claimedKills_.end() ? 0u : claim->second, kills_.Kills(byte));
        if (score->kills != kills) {
            score->kills = kills;
            scoresChanged_ = 1;
        }
    }
}

bool CSimulation::IsSessionHost(CNetwork* network, const CNetPlayer* player) {
    // The host's player is the first of the session's list.
    const auto& players = network->Players();
    return !players.empty() && players.front().get() == player;
}

void CSimulation::NetSystemMessage(const uint8_t* message, uint32_t length) {
    CNetwork* network = Devices().network;
    if (length < 8) {
        ++badMessages_;
        return;
    }
    const uint32_t kind = uint32_t(message[0] | message[1] << 8 | message[2] << 16 | uint32_t(message[3]) << 24);
    const uint32_t id = uint32_t(message[4] | message[5] << 8 | message[6] << 16 | uint32_t(message[7]) << 24);
    switch (kind) {
    case kNetSysPlayerAdded: {
        // The transport has entered the player; the run gives it a score
        // and a place in the packets (a ninth player gets none).
        CNetPlayer* player = network ? network->FindPlayer(id) : nullptr;
        if (!player || scores_.count(player)) break;
        if (!NetPlayerIds().Append(uint8_t(id))) {
            ++badMessages_;
            break;
        }
        scores_[player] = std::make_unique<CSimPlayerScore>(player);
        scoresChanged_ = 1;
        break;
    }
    case kNetSysPlayerRemoved: {
        // The transport has let the player go: its score goes with it.
        for (auto it = scores_.begin(); it != scores_.end();) {
            bool present = false;
            if (network)
                for (const auto& p : network->Players()) present = present || p.get() == it->first;
            if (!present && it->second.get() != localScore_) {
                if (remotePlayer_ == it->first) remotePlayer_ = nullptr;
                it = scores_.erase(it);
                scoresChanged_ = 1;
            } else {
                ++it;
            }
        }
        NetPlayerIds().Drop(uint8_t(id));
        kills_.Forget(uint8_t(id));
        claimedKills_.erase(uint8_t(id));
        remotePlayer_ = nullptr;
        break;
    }
    case kNetSysSessionLost:
        runState_ = kRunLost;
        break;
    default:
        break;
    }
}

void CSimulation::NetSend() {
    if (!blocks_) return;
    CNetInfo& net = blocks_->Net();
    CNetwork* network = Devices().network;
    const bool alone = !network || network->Players().size() <= 1;
    // Each packet at the head of the list carries the local player's slot;
    // a send that fails leaves it (and those after it) for the next frame.
    while (!net.Outgoing().empty()) {
        if (!alone) {
            const CNetPacket& packet = *net.Outgoing().front();
            const uint8_t* slot = packet.FindSlot(net.LocalPlayerByteId());
            const uint32_t data = slot && slot[0] > 0 ? uint32_t(slot[0] - 1) : 0;
            uint8_t message[2 + kPacketMaxData] = {kNetMsgPacket, uint8_t(data)};
            const uint32_t sent = data > kPacketMaxData ? kPacketMaxData : data;
            message[1] = uint8_t(sent);
            if (sent) std::memcpy(message + 2, slot + 1, sent);
            // A record that no later one replaces goes guaranteed: a lost
            // kill, damage or chat line would never come again.  State
            // records go as they are: the next tick's replaces a lost one.
            const bool oneOff = sent > 0 && IsOneOffRecord(message[2]);
            if (!network->Send(nullptr, oneOff ? kSendGuaranteed : 0, message, 2 + sent)) break;
            if (network->LocalPlayer() && kills_.Read(uint8_t(network->LocalPlayer()->id), message + 2, sent))
                ShowClaims();
        }
        net.FreeList().splice(net.FreeList().end(), net.Outgoing(), net.Outgoing().begin());
    }
}

void CSimulation::Pause(int resume) {
    if (!blocks_) return;
    CScreen* screen = Devices().screen;
    if (resume == 0) {
        if (input_ && (input_->IsRecording() || input_->IsPlayingBack())) {
            // Esc during a recording or a demonstration ends it.
            runState_ = kRunEnded;
            return;
        }
        blocks_->Sim().Suspend();
        if (screen) screen->Hide();
        HoldDesktop(false);
        AudioTo(MainWindow());
        for (int32_t channel = 0; channel <= 2; ++channel) CSoundInfo::CutSound(channel);
        blocks_->Sound().SetSoundsEnabled(false);
        savedCursor_ = plat::GetCursorPos();
        paused_ = 1;
        // A run without a pause window (none was given) is treated as one
        // whose window cannot be opened.
        if (!pause_ || !pause_->Create(this, window_.get())) {
            if (ShowMessage(LoadHostString(kStrPauseWindowFailed), plat::MB_YESNO | plat::MB_ICONSTOP) == plat::IDYES)
                runState_ = kRunEnded;
            else
                Pause(1);
        }
        return;
    }
    if (!paused_) return;
    if (screen) screen->Show();
    HoldDesktop(true);
    blocks_->Sim().Resume();
    AudioTo(window_.get());
    blocks_->Sound().SetSoundsEnabled(true);
    CSimInfo::SetCursor(nullptr, 0);
    plat::SetCursorPos(savedCursor_);
    paused_ = 0;
    // The keys go to the run again, whatever window the pause showed.
    if (window_ && window_->IsWindow()) window_->ShowAndActivate();
}

int CSimulation::End() {
    if (ended_) return 1;
    ended_ = true;
    OnEnding();
    // The session's host ends the game for everybody.
    if (network_ && host_) {
        if (CNetwork* network = Devices().network) {
            const uint8_t message[1] = {kNetMsgEnd};
            network->Send(nullptr, kSendGuaranteed, message, sizeof message);
        }
    }
    if (blocks_) blocks_->Finish();
    if (CScreen* screen = Devices().screen) screen->Detach();
    HoldDesktop(false);
    CZevVeskApp* app = CZevVeskApp::Instance();
    if (!paused_) {
        AudioTo(MainWindow());
        if (app) app->MusicOn();
    }
    // The main window comes back before the run window goes, so that it is
    // the one activated.
    if (plat::Window* main = plat::Desktop::Exists() ? plat::Desktop::Get().FromHandle(disabledMain_) : nullptr)
        main->EnableWindow(true);
    disabledMain_ = 0;
    if (window_ && window_->IsWindow()) window_->DestroyWindow();
    // A recording ends with the run's last frame, whether or not the input
    // changed in it.
    if (input_ && running_) input_->EndRecording(frameCounter_);
    blocks_.reset();
    window_.reset();
    input_.reset();
    pause_ = nullptr;
    if (mission_) mission_->Unload();
    engine_.Free();
    scores_.clear();
    kills_.Clear();
    claimedKills_.clear();
    localScore_ = nullptr;
    remotePlayer_ = nullptr;
    if (recording_) {
        // A run that never got going leaves an older recording of the same
        // name as it was.
        if (recording_->IsStoring() && !running_) recording_->Abandon();
        else if (recording_->IsStoring() && !recording_->Finish()) {
            // The old recording of that name stays; the user is told.
            recordingFailed_ = true;
            ShowMessage("The recording " + recordingPath_ + " could not be saved.  " + recording_->Error());
        }
        recording_.reset();
    }
    if (runState_ == kRunLost) ShowMessage(LoadHostString(kStrNetworkSessionEnded));
    if (app) app->SetRunActive(false);
    return 1;
}

void CSimulation::PushLoadOut(int) {
    if (!blocks_ || !loadOut_) return;
    const CChitDope* marker = blocks_->Map().PlayerMarker();
    if (!marker) return;
    zabi::LoadInfo& load = blocks_->Load().Record();
    const zabi::SimInfo& sim = blocks_->Sim().Record();
    load.aircraftId = marker->objectId;
    if (load.LoadStationQuery) load.LoadStationQuery();
    for (int s = 1; s <= kStationCount; ++s) {
        const uint8_t type = loadOut_->stations[size_t(s - 1)];
        const std::string name = StoreTypeName(type);
        const uint32_t atom = sim.SimInternName ? sim.SimInternName(name.c_str()) : 0;
        if (load.LoadSetStation) load.LoadSetStation(s, atom, StationCapacity(type, s - 1));
    }
    if (load.LoadSetFuel) load.LoadSetFuel(int32_t(loadOut_->fuel));
}

int CSimulation::CanLoadPlayerStores() {
    if (!blocks_) return 0;
    zabi::LoadInfo& load = blocks_->Load().Record();
    if (network_) {
        load.aircraftId = blocks_->Sim().vehicleId;
    } else {
        const CChitDope* marker = blocks_->Map().PlayerMarker();
        if (!marker) return 0;
        load.aircraftId = marker->objectId;
    }
    return load.LoadStationQuery ? (load.LoadStationQuery() ? 1 : 0) : 0;
}

void CSimulation::AddChatChar(char c) {
    if (typedLine_.size() >= kChatLineMax) return;
    typedLine_ += c;
    typing_ = 1;
}

void CSimulation::ChatBackspace() {
    if (!typedLine_.empty()) typedLine_.pop_back();
}

void CSimulation::CancelChat() {
    typedLine_.clear();
    typing_ = 0;
}

void CSimulation::SendChat() {
    if (blocks_) blocks_->Sim().SubmitChatLine(typedLine_.data(), int32_t(typedLine_.size()));
    typedLine_.clear();
    typing_ = 0;
}

} // namespace vesk
