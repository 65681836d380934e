#include "platform/paradox/PxDocument.h"

#include "platform/paradox/ParadoxError.h"

#include <new>

namespace qdx::paradox {

PxDocument::PxDocument() {
    // Default memory functions; PX_boot is never called, it would set the process locale.
    doc_ = PX_new3(&PxDocument::onError, nullptr, nullptr, nullptr, this);
    if (doc_ == nullptr)
        throw std::bad_alloc();
}

PxDocument::~PxDocument() {
    PX_delete(doc_);
}

QString PxDocument::lastError(const QString& fallback) const {
    return lastError_.isEmpty() ? fallback : lastError_;
}

void PxDocument::onError(pxdoc_t*, int type, const char* message, void* self) {
    if (type != PX_Warning && self != nullptr)
        static_cast<PxDocument*>(self)->lastError_ = QString::fromUtf8(message);
}

} // namespace qdx::paradox
