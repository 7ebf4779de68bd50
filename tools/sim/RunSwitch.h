// The dump switch as a run of the simulator sets it: --set with the advice
// kalvor-param gives, and --set-for-run, which puts the earlier value back
// when the run ends, however it ends (its end, an error, a closed output
// pipe, SIGINT, SIGTERM, SIGHUP or SIGQUIT), so that the next run does not
// dump again unasked, and which one run holds at a time. The ending signals
// ask the run to stop (RunStop.h), so that it still says what it dumped.
#ifndef KALVOR_TOOLS_SIM_RUN_SWITCH_H
#define KALVOR_TOOLS_SIM_RUN_SWITCH_H

#include <memory>
#include <string>

#include "cli/Status.h"

namespace Vendor {
namespace Kalvor {
namespace Sim {

enum class SwitchUse {
    kLeftAlone,  // neither option: the switch is read, never written
    kSet,        // --set: the value stays after the run
    kForRun,     // --set-for-run: the earlier value comes back at the end
};

class RunSwitch {
public:
    // Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT back in this thread and so
    // in every thread started after it: one thread of its own takes them
    // and asks the run to stop; a run that has not ended a few seconds
    // later, or a second signal, is ended there, the switch put back
    // first. For kForRun it holds SIGPIPE back too, so that a write to a
    // closed pipe fails (EPIPE) and the run ends through its error path.
    // Make it before any other thread.
    RunSwitch(SwitchUse use, std::string value);
    // Puts the switch back (kForRun).
    ~RunSwitch();
    RunSwitch(const RunSwitch&) = delete;
    RunSwitch& operator=(const RunSwitch&) = delete;

    // Sets the switch (unless kLeftAlone) and prints the advice on the text
    // to standard error. kForRun first takes the lock of the parameter
    // directory that one --set-for-run holds until its restore: a failure
    // naming the process that holds it, the switch untouched.
    Tools::Status Set();

    // The run stopped by `signal` has ended: the switch put back (kForRun)
    // and said so, then the process ends by the signal.
    [[noreturn]] void EndBySignal(int signal);

    // kForRun: the earlier value back, or the name unset as it was, unless
    // the switch changed meanwhile (then it is left as it is). Once.
    void Restore();

    // What the run says about the switch at the end: what it holds and that
    // it stays, with the command that switches off; or that it was put
    // back. Given once, to the summary or, when a failed run printed none,
    // to the failure's message: empty when there is nothing to say or it
    // has been given already.
    std::string EndLine();

    // Whether Set wrote the switch.
    bool Written() const;

    struct State;

private:
    // Shared with the thread that takes the signals, which may outlive this
    // object by the moment between the run's end and the process's.
    std::shared_ptr<State> state_;
};

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_RUN_SWITCH_H
