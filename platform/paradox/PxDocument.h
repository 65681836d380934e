#pragma once
// One pxlib document, freed with its streams' bookkeeping when this goes. pxlib reports through
// an error handler that prints by default; here the handler only keeps the last error's text,
// and a caller that sees a call fail turns that text into a ParadoxError. Warnings are dropped.
// The FILE streams handed to pxlib stay the caller's to close.

extern "C" {
#include <paradox.h>
}

#include <QString>

namespace qdx::paradox {

class PxDocument {
public:
    PxDocument();
    ~PxDocument();
    PxDocument(const PxDocument&) = delete;
    PxDocument& operator=(const PxDocument&) = delete;

    pxdoc_t* get() const { return doc_; }

    // The last error pxlib reported, or fallback when it reported none.
    QString lastError(const QString& fallback) const;
    void clearError() { lastError_.clear(); }

private:
    static void onError(pxdoc_t* doc, int type, const char* message, void* self);

    pxdoc_t* doc_;
    QString lastError_;
};

} // namespace qdx::paradox
