#pragma once
// The meter's ISpm object on the session bus (org.qdx.Vexel at /Spm): every method reads or
// drives the main window, and every call is answered, with its values or, when the window
// raised an exception, with an error reply carrying its text. Calls run on the thread that
// serves the object, between its events.

#include "platform/dbus/ExportedObject.h"
#include "plim/SpmTarget.h"

namespace qdx::plim {

class SpmImpl {
public:
    explicit SpmImpl(SpmTarget& target);

    // Serves the object and takes the meter's name; false with the reason when the name is
    // owned already or the bus is down.
    bool serve(const dbus::Connection& connection, QString* error = nullptr);

private:
    dbus::ExportedObject object_;
};

} // namespace qdx::plim
