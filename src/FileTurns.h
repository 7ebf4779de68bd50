// Threads of this process that write one file take turns; threads that
// write different files never wait for each other.
#ifndef KALVOR_SRC_FILE_TURNS_H
#define KALVOR_SRC_FILE_TURNS_H

#include <cstdint>

namespace Vendor {
namespace Kalvor {

struct TurnSlot;

// The turn of one file, keyed by a number that stands for the file. Held
// from Take until Leave or destruction, so that an unwinding thread leaves
// nothing held.
class FileTurn {
public:
    FileTurn() = default;
    ~FileTurn() { Leave(); }
    FileTurn(const FileTurn&) = delete;
    FileTurn& operator=(const FileTurn&) = delete;

    // Waits while another thread of ours holds the turn of `key`, for at
    // most WaitAllowanceNs of what that thread writes; `length` is what this
    // one will write. False when the wait ran out, or when more files than
    // the table holds are being written at once.
    bool Take(uint64_t key, uint32_t length);
    void Leave();

    // The newest modification time (ns since the epoch) that a holder of
    // this key put in place while some thread held or waited for it; 0 when
    // none. Read and set while the turn is held.
    int64_t Newest() const;
    void SetNewest(int64_t ns);

private:
    TurnSlot* slot_ = nullptr;
};

}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_SRC_FILE_TURNS_H
