#pragma once
// What the experiment engine needs of the experiment set-up dialog.

namespace qdx::lbengine {

class SetupDialogView {
public:
    virtual ~SetupDialogView() = default;
    virtual void close() = 0;
};

} // namespace qdx::lbengine
