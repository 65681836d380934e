// quenlit, the tuning tool of the surface-potential meter: it sets and stores the sound card's
// mixer levels the meter uses, plays a test tone and shows both inputs.

#include "platform/app/Application.h"
#include "plim/Persistdata.h"
#include "plim/tune/TForm1.h"
#include "plim/tune/TFormScope.h"

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("Signal Level Control"));
    try {
        qdx::tune::TForm1 form(qdx::plim::persistentTable());
        qdx::tune::TFormScope scope;
        form.setScope(&scope);
        QObject::connect(&form, &qdx::tune::TForm1::closed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        form.show();
        return app.exec();
    } catch (...) {
        qdx::Application::showCurrentException();
        return 1;
    }
}
