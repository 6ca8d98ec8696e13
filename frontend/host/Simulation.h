// One run of the engine: loading the library for a mission, building the
// shared blocks and starting the engine, the frame loop that lends the
// display surface to the engine once per frame period, the pause window,
// the chat line and the scores of a network game, and the end of the run,
// when everything is released and the shell gets control back.
//
// The shell makes one for each mission it starts, calls Start and, when that
// answers nonzero, RunLoop, which returns when the run is over.  One run
// exists at a time: Current() names it.
//
// Frames are paced by the platform clock (plat::CurrentClock()): one frame
// per 1000 / ticks-per-second milliseconds, measured from the start of the
// previous frame; a late frame is never made up.  Every start failure shows
// its message through the application's message box and ends the run in
// order; the program goes on.
#pragma once

#include "frontend/host/LoadOut.h"
#include "frontend/host/SimEngine.h"
#include "platform/windows/Window.h"

#include <cstdint>
#include "frontend/host/NetKills.h"

#include <map>
#include <memory>
#include <string>

namespace vesk {

class CInput;
class CMission;
class CNetPlayer;
class CNetwork;
class CRecordingArchive;
class CSimPauseDialog;
class CSimWindow;
class CWindowsInfo;

// The kills and deaths of one network player.
class CSimPlayerScore {
public:
    explicit CSimPlayerScore(CNetPlayer* p) : player(p) {}
    CNetPlayer* player;
    uint32_t kills = 0;
    uint32_t deaths = 0;
};

// The network game's messages between the machines' engine sessions (first
// byte the kind): 0 a game packet's slot data (0, length L, L bytes; L at
// most 64), 1 the sender's score (1, unused, u16 deaths, u16 kills), 4 the
// arena asked for and 5 its answer (5, unused, u32 arena), 6 the end of the
// game by the session's host.
inline constexpr uint8_t kNetMsgPacket = 0;
inline constexpr uint8_t kNetMsgScore = 1;
inline constexpr uint8_t kNetMsgArenaQuery = 4;
inline constexpr uint8_t kNetMsgArenaAnswer = 5;
inline constexpr uint8_t kNetMsgEnd = 6;
inline constexpr uint32_t kNetScoreBytes = 6;
inline constexpr uint32_t kNetReceiveBytes = 88;

// Run states.
enum RunState : int32_t { kRunActive = -1, kRunEnded = 0, kRunLost = 1 };

class CSimulation {
public:
    // Timers of a run.
    static constexpr uint32_t kDeathTimer = 100;  // opens the map after the player's death
    static constexpr uint32_t kChatTimer = 101;   // takes the received chat line away
    static constexpr uint32_t kTimerMs = 10000;
    static constexpr size_t kChatLineMax = 40;

    // The load-out (copied; null: none) is given to the engine once the run
    // has started.  Becomes the current run.
    CSimulation(CMission* mission, const CLoadOut* loadOut, bool network, bool host,
                std::string engineLibrary = kSimLibraryName);
    virtual ~CSimulation();
    CSimulation(const CSimulation&) = delete;
    CSimulation& operator=(const CSimulation&) = delete;

    static CSimulation* Current();
    // Makes this run and its blocks the ones the engine's calls and the
    // windows find: for several runs in one process taking turns on one
    // thread (each with its own engine library, devices and byte ids).
    void MakeCurrent();

    // Builds the run; 1 when it is ready for RunLoop, else 0 (the run has
    // then been ended already).  With a file name the run is recorded into
    // it, or played back from it with `playback`.
    int Start(CSimPauseDialog* pause, bool playback, const std::string& recordingFile);
    // Whether the run's recording could not be saved when the run ended (the
    // user has been told; an older recording of that name is kept).
    bool RecordingFailed() const { return recordingFailed_; }
    // Runs the run's message loop and frames until the run state leaves -1,
    // then End.  A quit request ends the run and is passed on to the
    // program's own loop afterwards.
    void RunLoop();
    // One pass of the frame loop: a frame when one is due.
    void Step();
    // 0 opens the pause window, 1 closes the pause state.
    void Pause(int resume);
    // Finishes the blocks, gives the display and the audio back, frees the
    // window, the input, the data bases and the library; 1.  Does nothing a
    // second time.
    int End();
    // Gives the engine the run's load-out (the argument is not used).
    void PushLoadOut(int ignored = 0);
    // The engine's answer whether the player's aircraft may load stores now.
    int CanLoadPlayerStores();

    // The typed chat line (the run window calls these while typing).
    void SetTyping(bool on) { typing_ = on ? 1 : 0; }
    void AddChatChar(char c);
    void ChatBackspace();
    void CancelChat();
    void SendChat();

    // The network traffic of a frame: messages in before it, packets out
    // after it.  Every message received is checked for its kind's length
    // (and a game packet's data for the room of the sender's slot); a bad
    // one is dropped and counted.
    void NetReceive();
    void NetSend();
    uint32_t BadMessages() const { return badMessages_; }
    // Score messages whose kills passed the kill records seen (cut to them).
    uint32_t RefusedScores() const { return refusedScores_; }
    const CNetKillLedger& Kills() const { return kills_; }

    // State the pause windows and the shell read or set.
    int32_t RunState() const { return runState_; }
    void SetRunState(int32_t state) { runState_ = state; }
    bool IsPaused() const { return paused_ != 0; }
    bool IsNetworkRun() const { return network_ != 0; }
    bool IsHost() const { return host_ != 0; }
    bool ScoresChanged() const { return scoresChanged_ != 0; }
    void ClearScoresChanged() { scoresChanged_ = 0; }
    const std::map<CNetPlayer*, std::unique_ptr<CSimPlayerScore>>& Scores() const { return scores_; }
    CSimPlayerScore* LocalScore() const { return localScore_; }
    CNetPlayer* RemotePlayer() const { return remotePlayer_; }

    uint32_t FramePeriod() const { return framePeriod_; }
    uint32_t FrameCounter() const { return frameCounter_; }
    uint32_t Seed() const { return seed_; }
    bool IsTyping() const { return typing_ != 0; }
    const std::string& TypedLine() const { return typedLine_; }
    const std::string& ReceivedLine() const { return receivedLine_; }
    bool ChatShown() const { return chatShown_ != 0; }
    bool DeathTimerArmed() const { return deathTimer_.armed; }
    bool ChatTimerArmed() const { return chatTimer_.armed; }

    CWindowsInfo* Blocks() const { return blocks_.get(); }
    CSimWindow* Window() const { return window_.get(); }
    CInput* Input() const { return input_.get(); }
    CSimEngine& Engine() { return engine_; }
    CMission* Mission() const { return mission_; }

    // Frames as fast as the passes come, for timing runs (paced by default).
    void SetPaced(bool paced) { paced_ = paced; }
    // Frames without drawing, for timing runs: the engine ticks each frame
    // but draws nothing, and the display output is left alone (drawn by
    // default).
    void SetRendering(bool rendering) { rendering_ = rendering; }

protected:
    // After each presented frame, with the frame still in the display output
    // (without drawing: after each frame's tick).
    virtual void OnFramePresented() {}
    // When the run ends, before the blocks and the engine go.
    virtual void OnEnding() {}

private:
    void NetSystemMessage(const uint8_t* message, uint32_t length);
    static bool IsSessionHost(CNetwork* network, const CNetPlayer* player);
    struct RunTimer {
        bool armed = false;
        uint32_t due = 0;
    };

    int Fail(uint32_t message);
    int OpenRecording(bool playback, const std::string& file, uint8_t* inputKind);
    bool MakeInput(uint8_t kind);
    void NetworkTables();
    bool HandleMessage(plat::Msg& msg);
    void RunTimers();
    void ToggleRunWord();
    void ArmTimer(RunTimer& timer);
    void OnDeathTimer();
    void OnChatTimer();
    void DrawChat();
    void NetworkScores();
    void WaitForFrame();
    plat::Window* MainWindow() const;
    static void HoldDesktop(bool hold);
    void AudioTo(const void* window);

    CMission* mission_;
    CSimPauseDialog* pause_ = nullptr;
    std::unique_ptr<CWindowsInfo> blocks_;
    std::unique_ptr<CSimWindow> window_;
    std::unique_ptr<CInput> input_;
    CSimEngine engine_;
    uint32_t framePeriod_ = 50;
    uint32_t lastFrameTime_ = 0;
    uint32_t frameCounter_ = 0;
    int32_t paused_ = 0;
    int32_t network_;
    int32_t scoresChanged_ = 0;
    int32_t querySent_ = 0;
    int32_t host_;
    std::unique_ptr<CLoadOut> loadOut_;
    std::map<CNetPlayer*, std::unique_ptr<CSimPlayerScore>> scores_;
    CSimPlayerScore* localScore_ = nullptr;
    std::unique_ptr<CRecordingArchive> recording_;
    std::string recordingPath_;
    bool recordingFailed_ = false;
    int32_t runState_ = kRunActive;
    uint32_t badMessages_ = 0;
    uint32_t refusedScores_ = 0;
    // The kills the records showed, and what each player's score messages
    // claimed (by byte id): a row's kills are the lesser.
    CNetKillLedger kills_;
    std::map<uint8_t, uint32_t> claimedKills_;
    void ShowClaims();
    CNetPlayer* remotePlayer_ = nullptr;
    plat::Point savedCursor_;
    RunTimer deathTimer_;
    bool deathTimerUsed_ = false;
    // The main window the run disabled (0: none).
    plat::WindowId disabledMain_ = 0;
    int32_t chatShown_ = 0;
    RunTimer chatTimer_;
    std::string receivedLine_;
    int32_t typing_ = 0;
    std::string typedLine_;

    uint32_t seed_ = 0;
    bool paced_ = true;
    bool rendering_ = true;
    bool started_ = false;
    bool running_ = false;  // Start answered 1
    bool ended_ = false;
    // A quit request taken out of the queue during the run, passed on after it.
    bool quitRequested_ = false;
    plat::Msg quitMessage_;
};

} // namespace vesk
