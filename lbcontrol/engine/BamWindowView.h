#pragma once
// What the experiment engine needs of the BAM control window (lift readout and limit
// switches, the automatic-grab choices and the Grab Image action) and of the outside BAM image
// server that takes the images.

#include <QString>

namespace qdx::lbengine {

enum class BamGrabOption { Manual, ByPressure, ByTime };

class BamWindowView {
public:
    virtual ~BamWindowView() = default;

    // The lift position label, "%.2f" mm.
    virtual void showLiftPosition(const QString& text) = 0;
    virtual bool stopDown() const = 0;
    // The lift's Stop: shown down and its action run.
    virtual void pressStop() = 0;
    // The lift speed chosen in the window, m/s.
    virtual double liftSpeed() const = 0;

    virtual BamGrabOption grabOption() const = 0;
    virtual bool autoGrabOn() const = 0;
    // The trough chosen for images: 1 or 2.
    virtual int selectedTrough() const = 0;
    // The window's "Grab Image" action.
    virtual void Grab() = 0;
};

// Image formats of the server's Grab.
enum BamImageFormat : int { kBamJpg = 0, kBamBmp = 1 };

class BamImageServer {
public:
    virtual ~BamImageServer() = default;

    // False when the server is not available.
    virtual bool Connect() = 0;
    virtual void Grab(const QString& fileName, int format) = 0;
};

} // namespace qdx::lbengine
