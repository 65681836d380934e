/*
 * Analyses one run. analyseRun refuses a run without a positive frequency, without rows, with
 * fewer than two rows in its last whole periods, or with a missing reading there. Otherwise fit
 * takes the means, fits the pressure trend together with the oscillation, and sums the per-row
 * products from rowTerms; it then turns their means into amplitudes, phases and the modulus. A
 * result with any non-finite value is refused too, with the reason in refusal.
 */
#include "oscanalysis/data/ModulusFit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qdx::oscdata {

double twoPi() {
    return 8 * std::atan(1.0);
}

namespace {

// The least-squares line alone.
PressureTrend lineTrend(std::span<const double> times, std::span<const double> pressures) {
    // Example: times 0, 1, 2 and pressures 1, 3, 5 give d = 5 - 9/3 = 2, slope (13 - 27/3)/2 = 2
    // and intercept (9 - 6)/3 = 1; d is zero when all times are equal.
    const double k = double(times.size());
    double st = 0;
    double stt = 0;
    double sp = 0;
    double stp = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        st += times[i];
        stt += times[i] * times[i];
        sp += pressures[i];
        stp += times[i] * pressures[i];
    }
    const double d = stt - st * st / k;
    PressureTrend trend;
    trend.ST_a1 = d == 0 ? 1.0 : (stp - st * sp / k) / d;
    trend.ST_a0 = (sp - trend.ST_a1 * st) / k;
    return trend;
}

constexpr int kTerms = 4; // constant, slope, sine, cosine

// Solves the normal equations in place by elimination with partial pivoting; false when they
// are singular.
bool solve(std::array<std::array<double, kTerms + 1>, kTerms>& m, double tolerance) {
    // Eliminates above as well as below each pivot, so the matrix ends diagonal and each unknown
    // is its right-hand side over its diagonal entry; the negated comparison also refuses a NaN
    // pivot.
    for (int col = 0; col < kTerms; ++col) {
        int pivot = col;
        for (int row = col + 1; row < kTerms; ++row) {
            if (std::abs(m[row][col]) > std::abs(m[pivot][col]))
                pivot = row;
        }
        if (!(std::abs(m[pivot][col]) > tolerance))
            return false;
        std::swap(m[col], m[pivot]);
        for (int row = 0; row < kTerms; ++row) {
            if (row == col)
                continue;
            const double factor = m[row][col] / m[col][col];
            for (int c = col; c <= kTerms; ++c)
                m[row][c] -= factor * m[col][c];
        }
    }
    return true;
}

} // namespace

PressureTrend pressureTrend(std::span<const double> times, std::span<const double> pressures,
                            double omega) {
    const PressureTrend line = lineTrend(times, pressures);
    const size_t k = times.size();
    if (k < size_t(kTerms) || !std::isfinite(omega))
        return line;
    // Centred and scaled time keeps the equations well conditioned for long runs.
    double centre = 0;
    for (double t : times)
        centre += t;
    centre /= double(k);
    double scale = 0;
    for (double t : times)
        scale = std::max(scale, std::abs(t - centre));
    if (!(scale > 0))
        return line;
    std::array<std::array<double, kTerms + 1>, kTerms> m{};
    for (size_t i = 0; i < k; ++i) {
        // Sine and cosine use the raw time, as rowTerms does, so the phase refers to the same
        // origin; only the line term is centred and scaled into [-1, 1].
        const double basis[kTerms] = {1, (times[i] - centre) / scale, std::sin(omega * times[i]),
                                      std::cos(omega * times[i])};
        for (int r = 0; r < kTerms; ++r) {
            for (int c = 0; c < kTerms; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][kTerms] += basis[r] * pressures[i];
        }
    }
    constexpr double kRelativeTolerance = 1e-9;
    // The tolerance grows with the row count, since every entry is a sum over the rows and m[0][0]
    // equals k.
    if (!solve(m, kRelativeTolerance * double(k)))
        return line;
    const double constant = m[0][kTerms] / m[0][0];
    // The slope was fitted per scaled time, so dividing by scale gives it per second, and the
    // constant is the trend at the centre. Example: centre 5, scale 5, coefficients 7 and 10 give
    // slope 2 and ST_a0 = 7 - 10 = -3.
    const double slope = m[1][kTerms] / m[1][1] / scale;
    return {slope, constant - slope * centre};
}

RowTerms rowTerms(const RunTerms& run, double time_s, double pressure, double area) {
    RowTerms t;
    const double s = std::sin(run.omega * time_s);
    const double c = std::cos(run.omega * time_s);
    t.SPCorr = run.ST_a1 * time_s + run.ST_a0 - pressure;
    t.Sin_A = s * (area - run.Area_Mean);
    t.Cos_A = c * (area - run.Area_Mean);
    t.Sin_ST = s * t.SPCorr;
    t.Cos_ST = c * t.SPCorr;
    return t;
}

namespace {

bool finite(const ModulusResult& r) {
    for (double v : {r.Area_Mean, r.SP_Mean, r.ST_a1, r.ST_a0, r.Area_Amplitude, r.Area_Phase,
                     r.ST_Amplitude, r.ST_Phase, r.Phase_Diff, r.G, r.Gr, r.Gi}) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// The whole periods before the last row, one at least fewer than the run holds, and the rows
// after their start.
void chooseWindow(std::span<const RunRow> rows, double f, ModulusResult& r) {
    const double last = rows.back().time_s;
    // Example: f = 0.1 Hz over rows from 0 to 95 s gives 8.5, so 8 periods, a start of 95 - 80 =
    // 15 s and the rows after 15 s. A span under one period gives 0 periods and an empty window.
    r.periods = int(f * (last - rows.front().time_s) - 1); // toward zero
    r.startTime_s = last - r.periods / f;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].time_s > r.startTime_s)
            r.window.push_back(i);
    }
}

// Means and first Fourier terms of the window.
void fit(std::span<const RunRow> rows, double f, ModulusResult& r) {
    std::vector<double> t;
    std::vector<double> p;
    double areas = 0;
    for (size_t i : r.window) {
        t.push_back(rows[i].time_s);
        p.push_back(*rows[i].pressure);
        areas += *rows[i].area;
    }
    const double k = double(r.window.size());
    double pressures = 0;
    for (double v : p)
        pressures += v;
    r.SP_Mean = pressures / k;
    r.Area_Mean = areas / k;
    const PressureTrend trend = pressureTrend(t, p, twoPi() * f);
    r.ST_a1 = trend.ST_a1;
    r.ST_a0 = trend.ST_a0;

    const RunTerms run{twoPi() * f, r.Area_Mean, r.ST_a1, r.ST_a0};
    RowTerms sum;
    for (size_t i : r.window) {
        const RowTerms one = rowTerms(run, rows[i].time_s, *rows[i].pressure, *rows[i].area);
        sum.Sin_A += one.Sin_A;
        sum.Cos_A += one.Cos_A;
        sum.Sin_ST += one.Sin_ST;
        sum.Cos_ST += one.Cos_ST;
    }
    // Each mean is half the amplitude times the sine or cosine of the phase, hence the factor 2
    // below. As SPCorr is trend minus pressure, a pressure that rises as the area falls gives a
    // phase difference near 0 and a positive E'.
    const double sA = sum.Sin_A / k;
    const double cA = sum.Cos_A / k;
    const double sS = sum.Sin_ST / k;
    const double cS = sum.Cos_ST / k;
    // The mean of the cosine products is the first argument: A0 + a sin(ωt + φ) gives φ.
    r.Area_Phase = std::atan2(cA, sA);
    r.ST_Phase = std::atan2(cS, sS);
    const double pi = 0.5 * twoPi();
    double delta = r.Area_Phase - r.ST_Phase;
    // Example: phases 3.0 and -3.0 differ by 6.0, which becomes 6.0 - 2π, about -0.28.
    if (delta > pi)
        delta -= twoPi();
    if (delta < -pi)
        delta += twoPi();
    r.Area_Amplitude = 2 * std::sqrt(sA * sA + cA * cA);
    r.ST_Amplitude = 2 * std::sqrt(sS * sS + cS * cS);
    r.Phase_Diff = delta;
    r.Cos_Phase = std::cos(delta);
    r.Sin_Phase = std::sin(delta);
    // Example: mean area 100 mm², area amplitude 5 and pressure amplitude 2 give |E| = 40 mN/m; a
    // zero area amplitude makes it non-finite, which analyseRun refuses.
    const double modulus = r.Area_Mean * r.ST_Amplitude / r.Area_Amplitude;
    r.G = modulus;
    r.Gr = std::cos(delta) * modulus;
    r.Gi = std::sin(delta) * modulus;
}

} // namespace

ModulusFit analyseRun(std::span<const RunRow> rows, double f) {
    ModulusFit out;
    // The negated test also refuses a NaN frequency.
    if (!(f > 0)) {
        out.refusal = QStringLiteral("The run has no oscillation frequency !");
        return out;
    }
    if (rows.empty()) {
        out.refusal = QStringLiteral("The run has no recorded data !");
        return out;
    }
    ModulusResult r;
    chooseWindow(rows, f, r);
    if (r.window.size() < 2) {
        out.refusal =
            QStringLiteral("The run holds less than two rows in its last whole periods !");
        return out;
    }
    // Only rows in the window need both readings; earlier rows may lack them.
    for (size_t i : r.window) {
        if (!rows[i].pressure || !rows[i].area) {
            out.refusal = QStringLiteral(
                "A row of the analysed periods has no surface pressure or no area !");
            return out;
        }
    }
    fit(rows, f, r);
    if (!finite(r)) {
        out.refusal = QStringLiteral("The analysis of the run gives no finite result !");
        return out;
    }
    out.result = std::move(r);
    return out;
}

} // namespace qdx::oscdata
