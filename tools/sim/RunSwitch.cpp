#include "sim/RunSwitch.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "StoreReader.h"
#include "StoreSetter.h"
#include "cli/TerminalText.h"
#include "param/SwitchAdvice.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {
namespace {

using ParamTool::kSwitchName;
using Tools::Status;

constexpr char kProgram[] = "kalvor-codec-sim";

// The signals that end a run from outside, which --set-for-run outlives long
// enough to put the switch back.
sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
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

    const SwitchUse use;
    const std::string value;
    std::mutex mutex;
    bool set = false;       // this run wrote the switch
    bool hadValue = false;  // the switch had a value before
    std::string earlier;
    bool restored = false;
    std::string restoreWords;  // what putting it back did, for the summary
};

RunSwitch::RunSwitch(SwitchUse use, std::string value)
    : state_(std::make_shared<State>(use, std::move(value))) {
    if (use != SwitchUse::kForRun) {
        return;
    }
    const sigset_t ending = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // Never joined: it waits until a signal comes or the process ends. The
    // run's own end puts the switch back in the destructor; a signal after
    // that finds nothing left to do and ends the process as it would have.
    std::thread([state = state_, ending] {
        int signal = 0;
        while (sigwait(&ending, &signal) != 0) {
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Said here only when put back here: after the run's end the
            // summary has said it.
            const bool already = state->restored;
            state->RestoreLocked();
            if (!already && !state->restoreWords.empty()) {
                std::fprintf(stderr, "\n%s: %s: %s\n", kProgram, strsignal(signal),
                             state->restoreWords.c_str());
            }
        }
        // Ended by the signal itself, as without --set-for-run.
        ::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal);
    }).detach();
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
}

bool RunSwitch::Written() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->set;
}

std::string RunSwitch::EndLine() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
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
