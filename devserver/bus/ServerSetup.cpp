#include "devserver/bus/ServerSetup.h"

namespace qdx {

bool ServerSetup::CopyDispenser(std::chrono::milliseconds wait, DispenserChoice& out) {
    std::unique_lock guard(lock_, wait);
    if (!guard.owns_lock())
        return false;
    out = dispenser_;
    return true;
}

} // namespace qdx
