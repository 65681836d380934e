#include "plim/Generators.h"

#include <algorithm>

namespace qdx::plim {

bool TNullGenerator::FillOutput(dsp::TSoundWriteIntf16Stereo& writer) {
    static const std::int16_t zeros[1024] = {};
    for (int channel = 0; channel < 2; ++channel) {
        writer.rewind();
        while (writer.framesLeft() > 0)
            writer.writeChannel(channel, zeros, std::min(writer.framesLeft(), 1024));
    }
    return true;
}

} // namespace qdx::plim
