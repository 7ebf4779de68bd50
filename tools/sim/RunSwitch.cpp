#include "sim/RunSwitch.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "SetterLock.h"
#include "StoreReader.h"
#include "StoreSetter.h"
#include "UserDirs.h"
#include "cli/TerminalText.h"
#include "param/SwitchAdvice.h"
#include "sim/RunStop.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using ParamTool::kSwitchName;
using Tools::Status;

constexpr char kProgram[] = "kalvor-codec-sim";

// The signals that end a run from outside: the run is asked to stop and
// given this long to end and say what it dumped; a second signal ends it
// at once. Either way --set-for-run puts the switch back first.
constexpr time_t kGraceSeconds = 3;

// The lock a --set-for-run holds for its whole run, beside the store: a
// second one would take the first one's value for the earlier one and put
// it back at its end, leaving the switch armed.
constexpr char kRunLockName[] = "set-for-run.lock";

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    return set;
}

// Ends the process by `signal` itself, as without this run's handling, from
// the calling thread.
[[noreturn]] void EndBy(int signal) {
    std::fflush(stdout);
    ::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);  // a signal whose default is to go on: end all the same
}

// The switch's text; false while it is unset (or the store cannot be read,
// which the library reads as unset too).
bool ReadSwitch(std::string& value) {
    Host::StoreReader reader;
    if (!reader.Open(Host::StorePath(Host::ParameterDir())).ok()) {
        return false;
    }
    char buffer[Host::kMaxParameterValueLength];
    size_t length = 0;
    if (!reader.Read(kSwitchName, std::char_traits<char>::length(kSwitchName), buffer, &length)) {
        return false;
    }
    value.assign(buffer, length);
    return true;
}

std::string Quoted(const std::string& text) {
    return "\"" + Tools::TerminalEscaped(text) + "\"";
}

// The store named as the command must name it to reach this run's, when the
// environment chose it: "KALVOR_PARAM_DIR='DIR' ", quoted for a shell.
std::string StoreWords() {
    const char* dir = std::getenv("KALVOR_PARAM_DIR");
    if (dir == nullptr || dir[0] == '\0') {
        return "";
    }
    std::string quoted = "'";
    for (const char c : Tools::TerminalText(dir)) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return "KALVOR_PARAM_DIR=" + quoted + "' ";
}

}  // namespace

struct RunSwitch::State {
    State(SwitchUse howUsed, std::string text) : use(howUsed), value(std::move(text)) {}
    void RestoreLocked();
    // Restores and says so once, "PROGRAM: SIGNAL: what became of the switch".
    void SayEndLocked(int signal);
    std::string EndLineLocked();

    const SwitchUse use;
    const std::string value;
    std::mutex mutex;
    bool set = false;       // this run wrote the switch
    bool hadValue = false;  // the switch had a value before
    std::string earlier;
    bool restored = false;
    bool said = false;          // the end by a signal has been said
    bool endLineGiven = false;  // EndLine has given the line once
    std::string restoreWords;   // what putting it back did, for the summary
    Host::SetterLock runLock;   // held by a --set-for-run from Set to its restore
};

RunSwitch::RunSwitch(SwitchUse use, std::string value)
    : state_(std::make_shared<State>(use, std::move(value))) {
    const sigset_t ending = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    if (use == SwitchUse::kForRun) {
        // A write to a closed pipe (--output - | head) then fails with EPIPE,
        // and the run ends through its error path, which puts the switch
        // back, instead of being killed before it can.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    }
    // Never joined: it waits until a signal comes or the process ends.
    std::thread([state = state_, ending] {
        int signal = 0;
        while (sigwait(&ending, &signal) != 0) {
        }
        RequestStop(signal);
        // The run ends by itself within the grace (the main thread then
        // says what became of the switch and ends by the signal); a second
        // signal, or a run that does not end, is ended here.
        struct timespec grace = {kGraceSeconds, 0};
        siginfo_t info;
        while (sigtimedwait(&ending, &info, &grace) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->SayEndLocked(signal);
        }
        EndBy(signal);
    }).detach();
}

void RunSwitch::EndBySignal(int signal) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->SayEndLocked(signal);
    }
    EndBy(signal);
}

void RunSwitch::State::SayEndLocked(int signal) {
    if (said) {
        return;
    }
    said = true;
    const std::string words = EndLineLocked();
    if (!words.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "\n%s: %s: %s\n", kProgram, strsignal(signal), words.c_str());
    }
}

RunSwitch::~RunSwitch() {
    Restore();
}

Status RunSwitch::Set() {
    State& s = *state_;
    if (s.use == SwitchUse::kLeftAlone) {
        return Status::Ok();
    }
    const char* option = s.use == SwitchUse::kSet ? "--set" : "--set-for-run";
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.use == SwitchUse::kForRun) {
        // The lock lies beside the store, in the directory the setter makes
        // and only the user may write, as the setters' own lock does.
        const std::string dir = Host::ParameterDir();
        Host::Status held =
            dir.empty() ? Host::Status(Host::StoreStatus::kIoError, Host::NoParameterDirText())
            : !Host::MakeDirectories(dir, 0700)
                ? Host::Status(Host::StoreStatus::kIoError, dir + ": cannot create the directory")
                : Host::CheckStoreDirectory(dir);
        if (!held.ok()) {
            return Status::Failure(std::string(option) + ": " + held.message());
        }
        held = s.runLock.TakeFile(dir + "/" + kRunLockName, 0,
                                  "another --set-for-run holds " + std::string(kSwitchName) +
                                      " until its run ends and puts its earlier value back");
        if (!held.ok()) {
            return Status::Failure(std::string(option) + ": " + held.message() +
                                   "; wait for it to end, or set the switch with --set");
        }
    }
    s.hadValue = ReadSwitch(s.earlier);
    const Host::Status set = Host::SetParameter(Host::ParameterDir(), kSwitchName, s.value);
    if (!set.ok()) {
        const std::string message = std::string(option) + ": " + set.message();
        return set == Host::StoreStatus::kValueTooLong ? Status::Usage(message)
                                                       : Status::Failure(message);
    }
    s.set = true;
    std::fflush(stdout);
    // kalvor-param's advice, but for the text equal to the current one: this
    // run's codec is new and arms for it all the same.
    ParamTool::PrintAdvice(stderr, kProgram, kSwitchName,
                           ParamTool::SetAdvice(kSwitchName, s.value, nullptr));
    return Status::Ok();
}

void RunSwitch::Restore() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->RestoreLocked();
}

void RunSwitch::State::RestoreLocked() {
    if (use != SwitchUse::kForRun || !set || restored) {
        return;
    }
    restored = true;
    std::string now;
    const bool holds = ReadSwitch(now);
    if (!holds || now != value) {
        // Someone else's change since the run set it wins.
        restoreWords = std::string(kSwitchName) + " changed during the run (it now " +
                       (holds ? "holds " + Quoted(now) : std::string("is unset")) +
                       "): left as it is";
        runLock.Release();
        return;
    }
    const std::string dir = Host::ParameterDir();
    const Host::Status back = hadValue ? Host::SetParameter(dir, kSwitchName, earlier)
                                       : Host::UnsetParameter(dir, kSwitchName);
    if (!back.ok()) {
        restoreWords = "could not put " + std::string(kSwitchName) + " back to " +
                       (hadValue ? Quoted(earlier) : std::string("unset")) + ": " + back.message() +
                       "; it still holds " + Quoted(value);
    } else if (hadValue) {
        restoreWords = std::string(kSwitchName) + " put back to " + Quoted(earlier) +
                       ", as before the run (--set-for-run)";
    } else {
        restoreWords = std::string(kSwitchName) + " unset again, as before the run (--set-for-run)";
    }
    runLock.Release();  // the switch is back: another run may take it
}

bool RunSwitch::Written() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->set;
}

std::string RunSwitch::EndLine() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->endLineGiven) {
        return "";
    }
    state_->endLineGiven = true;
    return state_->EndLineLocked();
}

std::string RunSwitch::State::EndLineLocked() {
    State& s = *this;
    if (s.use == SwitchUse::kForRun) {
        s.RestoreLocked();
        return s.restoreWords;
    }
    std::string now;
    if (!ReadSwitch(now)) {
        return s.use == SwitchUse::kSet ? std::string(kSwitchName) + " is unset" : "";
    }
    const bool arms = ParamTool::ExplainSwitch(now).armsSomething;
    if (!arms && s.use != SwitchUse::kSet) {
        return "";
    }
    std::string line =
        std::string(kSwitchName) + " holds " + Quoted(now) + " and keeps it after this run";
    if (arms) {
        line += ", so the next run dumps again; to switch dumping off: " + StoreWords() +
                "kalvor-param set " + std::string(kSwitchName) + " setsave,off";
    }
    return line;
}

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor
