#pragma once
// The single-frequency analysis of an oscillating-barrier run: over the last whole periods of
// the run, the mean area and pressure, the linear trend of the pressure, and the first Fourier
// terms of the area and of the pressure's deviation from its trend give the amplitudes, the
// phases, their difference and the dilational modulus |E| with its parts E' and E''. Pure:
// rows in, numbers out. A run without a defined result gets the reason instead.

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace qdx::oscdata {

// 2π as the set files' numbers were computed: 8 x atan(1).
double twoPi();

// One recorded row as the analysis reads it: time (s), surface pressure (mN/m) and trough
// area (mm²); a missing reading is nullopt.
struct RunRow {
    double time_s = 0;
    std::optional<double> pressure;
    std::optional<double> area;
};

// The linear trend of the pressure over time, P = ST_a1 x t + ST_a0, fitted by least squares
// together with the oscillation at omega (rad/s): a line fitted alone takes part of a window of
// few periods for drift and shifts the pressure's phase. With every time equal the slope is
// taken as 1.0; where the oscillation cannot be told from the line (under four rows, or times
// that leave sine and cosine undetermined) the line alone is fitted.
struct PressureTrend {
    double ST_a1 = 0;
    double ST_a0 = 0;
};
PressureTrend pressureTrend(std::span<const double> times, std::span<const double> pressures,
                            double omega);

// What a run's analysed row shows, from the run's values.
struct RunTerms {
    double omega = 0; // 2π x frequency, rad/s
    double Area_Mean = 0;
    double ST_a1 = 0;
    double ST_a0 = 0;
};
struct RowTerms {
    double SPCorr = 0; // the trend minus the pressure
    double Sin_A = 0;  // sin ωt x (area - mean)
    double Cos_A = 0;
    double Sin_ST = 0; // sin ωt x SPCorr
    double Cos_ST = 0;
};
RowTerms rowTerms(const RunTerms& run, double time_s, double pressure, double area);

struct ModulusResult {
    int periods = 0;            // whole periods analysed (n)
    double startTime_s = 0;     // rows after it (strictly) are analysed
    std::vector<size_t> window; // their positions among the run's rows, in order
    double Area_Mean = 0;
    double SP_Mean = 0;
    double ST_a1 = 0;
    double ST_a0 = 0;
    double Area_Amplitude = 0;
    double Area_Phase = 0; // rad, within [-π, π]
    double ST_Amplitude = 0;
    double ST_Phase = 0;
    double Phase_Diff = 0; // Area_Phase - ST_Phase, brought into [-π, π]
    double Sin_Phase = 0;
    double Cos_Phase = 0;
    double G = 0; // |E|, mN/m
    double Gr = 0;
    double Gi = 0;
};

struct ModulusFit {
    std::optional<ModulusResult> result;
    QString refusal; // why there is no result
};

// The run's rows in stored order and its frequency (Hz).
ModulusFit analyseRun(std::span<const RunRow> rows, double frequency_Hz);

} // namespace qdx::oscdata
