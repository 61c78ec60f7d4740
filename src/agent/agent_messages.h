#pragma once
// How other programs talk to a running agent and how it answers: the private window messages
// that steer it, the control codes of wm_AgentMsg, the agent states code 7 reports, and the
// notification codes it sends to a listener window. The stub, the tests and the benchmarks all
// name them from here. Portable: the numbers are what crosses process boundaries.
namespace velkor {

// Private window messages of the agent's main window.
inline constexpr unsigned wm_ShutDown = 1123;  // wParam: stop countdown for the agent
inline constexpr unsigned wm_LocalMsg = 1124;  // wParam: listener window, lParam: its message
inline constexpr unsigned wm_AgentMsg = 1125;  // wParam: agent control code, lParam: argument

// Agent control codes (wParam of wm_AgentMsg); the reply is the message's result.
inline constexpr int kAgentGetVersionOriginal = 4;
inline constexpr int kAgentGetVersionNew = 5;
inline constexpr int kAgentGetState = 7;  // one of the agent states below
inline constexpr int kAgentGetProbeInterval = 8;
inline constexpr int kAgentGetReAskInterval = 9;
inline constexpr int kAgentGetProbeLast = 10;
inline constexpr int kAgentGetReAskLast = 11;
inline constexpr int kAgentSetProbeInterval = 12;
inline constexpr int kAgentSetReAskInterval = 13;
inline constexpr int kAgentSetProbeLast = 14;
inline constexpr int kAgentSetReAskLast = 15;
inline constexpr int kAgentSetOverrideFirst = 20;  // 20 + n sets override entry n
inline constexpr int kAgentSetOverrideLast = 25;
inline constexpr int kAgentStopCountdown =
    30;  // lParam: ticks until the agent quits; negative cancels
inline constexpr int kAgentPerformUpdateCycle = 31;
inline constexpr int kAgentDownloadInfoOnly = 32;

// lParam of kAgentPerformUpdateCycle: 2 runs the interactive cycle (with its question and
// report); any other value (1 by custom) runs the cycle now as a scheduled probe would.
inline constexpr int kCycleUnattended = 1;
inline constexpr int kCycleInteractive = 2;

// lParam of the wm_ShutDown that a plain agent posts after a one-shot check to the copy it has
// just started: the copy quits after the check, but nobody asked it to stop, so the check still
// installs what it finds. Any other lParam (0 from other programs) is a stop request.
inline constexpr int kShutDownAfterCheck = kAgentPerformUpdateCycle;

// Agent states (AgentState, the reply to kAgentGetState).
inline constexpr int kAgentIdle = 0;
inline constexpr int kAgentDownloadingInfo = 1;
inline constexpr int kAgentDownloadingFile = 2;
inline constexpr int kAgentInstalling = 3;

// Listener notification codes: the wParam of the message a listener registered with wm_LocalMsg
// receives. The download and setup codes come twice, lParam kNotifyBegin and then kNotifyEnd.
inline constexpr unsigned kNotifyInfoDownload = 40;    // the update-information file
inline constexpr unsigned kNotifyUpdateDownload = 41;  // the update package
inline constexpr unsigned kNotifyInformDownload = 41;  // the announcement text
inline constexpr unsigned kNotifySetupRun = 42;        // the update's setup run
inline constexpr unsigned kNotifyLoopEnded = 43;       // lParam 0: the agent's message loop ended
inline constexpr unsigned kNotifyMainWindow = 50;      // lParam: the agent's main window
inline constexpr unsigned kNotifyAgentMessage = 51;    // lParam: wm_AgentMsg, its control message
inline constexpr int kNotifyBegin = 1;
inline constexpr int kNotifyEnd = 2;

}  // namespace velkor
