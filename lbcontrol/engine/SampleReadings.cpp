#include "lbcontrol/engine/SampleReadings.h"

#include "devlink/client/Device.h"

namespace qdx::lbengine {

void SampleReadings::take(std::initializer_list<devlink::Device*> devices) {
    count_ = 0;
    for (devlink::Device* device : devices) {
        if (device && count_ < kMaxDevices)
            entries_[count_++] = {device, device->Read()};
    }
}

const devlink::DeviceReading* SampleReadings::of(const devlink::Device* device) const {
    if (!device)
        return nullptr;
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].device == device)
            return &entries_[i].reading;
    }
    return nullptr;
}

double SampleReadings::value(const devlink::Device* device, int channel) const {
    const devlink::DeviceReading* reading = of(device);
    if (!reading)
        return kNoValue;
    return channel == 0 ? reading->value0 : reading->value1;
}

int SampleReadings::status(const devlink::Device* device) const {
    const devlink::DeviceReading* reading = of(device);
    return reading ? reading->status : -1;
}

} // namespace qdx::lbengine
