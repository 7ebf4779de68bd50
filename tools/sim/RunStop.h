// A run asked to end by a signal (Ctrl-C, kill): the channels stop at their
// next packet or picture, and the run ends as it would at the end of its
// input, so that its summary still says what was dumped and the switch is
// put back before the process ends by the signal.
#ifndef KALVOR_TOOLS_SIM_RUN_STOP_H
#define KALVOR_TOOLS_SIM_RUN_STOP_H

namespace Vendor {
namespace Kalvor {
namespace Sim {

// Asks the run to end; the first signal asked for is kept.
void RequestStop(int signal);
// Whether the run was asked to end, and by which signal (0: none).
bool StopRequested();
int StopSignal();

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_SIM_RUN_STOP_H
