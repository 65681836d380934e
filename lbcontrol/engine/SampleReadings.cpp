/*
 * Takes one reading per device at the start of a sample and answers every later lookup in that
 * sample from this snapshot. auxiliarySources picks the temperature, pH, surface-potential and AD
 * devices of a module's chain. readAuxiliaries writes their values into LiveValues, together with
 * the readout texts, and recordAuxiliaries later copies them into a recorded row.
 */
#include "lbcontrol/engine/SampleReadings.h"

#include "devlink/client/Device.h"
#include "devlink/client/TDevModule.h"
#include "platform/db/Record.h"

namespace qdx::lbengine {

void SampleReadings::take(std::initializer_list<devlink::Device*> devices) {
    count_ = 0;
    for (devlink::Device* device : devices) {
        // Devices past kMaxDevices are dropped without notice; lookups for them then answer as
        // absent (NaN, status -1).
        if (device && count_ < kMaxDevices)
            entries_[count_++] = {device, device->Read()};
    }
}

const devlink::DeviceReading* SampleReadings::of(const devlink::Device* device) const {
    if (!device)
        return nullptr;
    // A linear search; if a device is listed twice, the first reading wins.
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
    // Any channel other than 0 reads value1.
    return channel == 0 ? reading->value0 : reading->value1;
}

int SampleReadings::status(const devlink::Device* device) const {
    const devlink::DeviceReading* reading = of(device);
    return reading ? reading->status : -1;
}

AuxiliarySources auxiliarySources(const devlink::TDevModule& module, bool useChainSpm,
                                  SpmMeter* externalSpm) {
    AuxiliarySources sources;
    sources.tempCtlA = module.TempCtlA0;
    sources.tempCtlB = module.TempCtlB0;
    sources.ph = module.Ph0;
    sources.chainSpm = useChainSpm ? module.Spm0 : nullptr;
    sources.externalSpm = externalSpm;
    sources.adda = module.Adda0;
    return sources;
}

void readAuxiliaries(const SampleReadings& readings, const AuxiliarySources& sources,
                     LiveValues& live, ReadoutTexts& texts) {
    // tempCtlA reports a tenth of the temperature, so a reading of 2.53 gives 25.3 shown as
    // "25.3".
    constexpr double kTempCtlAScale = 10;
    // When both controllers are present, tempCtlB wins.
    if (sources.tempCtlB)
        live.temperature = readings.value(sources.tempCtlB);
    else if (sources.tempCtlA)
        live.temperature = kTempCtlAScale * readings.value(sources.tempCtlA);
    if (sources.tempCtlA || sources.tempCtlB)
        texts.LDT0 = fixedText(live.temperature, 1);
    if (sources.ph) {
        live.ph = readings.value(sources.ph);
        texts.LDPh0 = fixedText(live.ph, 2);
    }
    if (sources.chainSpm)
        live.surfacePotential = readings.value(sources.chainSpm);
    // When both meters are given, the external meter's value overwrites the chain's.
    if (sources.externalSpm)
        live.surfacePotential = sources.externalSpm->SpmGetValue();
    // The external meter counts as a measurement only while its last read found it ready; the
    // chain's meter always counts.
    live.surfacePotentialRecorded =
        sources.externalSpm ? sources.externalSpm->lastReadingReady() : sources.chainSpm != nullptr;
    if (sources.chainSpm || sources.externalSpm)
        texts.LDSpm0 = fixedText(live.surfacePotential, 3);
    if (sources.adda) {
        live.adda = readings.value(sources.adda);
        texts.LDAd0 = fixedText(live.adda, 3);
    }
}

void recordAuxiliaries(db::Record& row, const devlink::TDevModule& module, const LiveValues& live) {
    // Gated on the module's chain rather than on the sources, so Temperature is written whenever
    // either controller exists, even if its value is NaN.
    if (module.TempCtlA0 || module.TempCtlB0)
        row.setValue(QStringLiteral("Temperature"), live.temperature);
    if (module.Ph0)
        row.setValue(QStringLiteral("Ph"), live.ph);
    if (live.surfacePotentialRecorded)
        row.setValue(QStringLiteral("Surface_potential"), live.surfacePotential);
    if (module.Adda0)
        row.setValue(QStringLiteral("Adda"), live.adda);
}

QString fixedText(double value, int decimals) {
    // Fixed notation: 3.14159 with 2 decimals gives "3.14".
    return QString::number(value, 'f', decimals);
}

} // namespace qdx::lbengine
