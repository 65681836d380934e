#include "lbcontrol/listcompiler/MiniBuiltins.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace qdx {

namespace {

double Sqrt(double x) {
    if (x < 0) {
        throw std::domain_error("sqrt of negative number");
    }
    return std::sqrt(x);
}

double Tan(double x) {
    if (std::cos(x) == 0) {
        throw std::domain_error("tan(x) is infinite");
    }
    return std::tan(x);
}

double Log(double x) {
    if (x <= 0) {
        throw std::domain_error("log argument is <= 0");
    }
    return std::log(x);
}

double Log10(double x) {
    if (x <= 0) {
        throw std::domain_error("log10 argument is <= 0");
    }
    return std::log10(x);
}

double Exp(double x) {
    return std::exp(x);
}
double Sin(double x) {
    return std::sin(x);
}
double Cos(double x) {
    return std::cos(x);
}
double Asin(double x) {
    return std::asin(x);
}
double Acos(double x) {
    return std::acos(x);
}
double Atan(double x) {
    return std::atan(x);
}

constexpr std::array<std::pair<std::string_view, MiniFunc>, 10> kBuiltins{{
    {"exp", Exp},
    {"sqrt", Sqrt},
    {"sin", Sin},
    {"cos", Cos},
    {"tan", Tan},
    {"asin", Asin},
    {"acos", Acos},
    {"atan", Atan},
    {"log", Log},
    {"log10", Log10},
}};

} // namespace

MiniFunc MiniBuiltin(std::string_view name) {
    for (const auto& [builtinName, function] : kBuiltins) {
        if (builtinName == name) {
            return function;
        }
    }
    return nullptr;
}

} // namespace qdx
